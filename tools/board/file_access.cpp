/*
 * Works out from file modes whether an account could use a path, comparing owner, group and others
 * itself instead of switching to that account. The Account comes from the running process or the
 * user database. The checks make the path absolute, let search_problem walk its directories from
 * the root down, and look at the target's own bits only when that walk found nothing. The first
 * problem is returned as text, and an empty string means there is none.
 */
#include "tools/board/file_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace yarnloom_board {

namespace {

// The rwx bits of the class the account falls in: owner, then group, then others.
mode_t bits_for(const struct stat& st, const Account& who) {
  // The first class that fits is final, even when a later one allows more: with mode 0066 the
  // owner gets 0.
  if (st.st_uid == who.uid) return (st.st_mode >> 6) & 7;
  for (gid_t g : who.groups) {
    if (st.st_gid == g) return (st.st_mode >> 3) & 7;
  }
  return st.st_mode & 7;
}

// wanted adds up 4 for read, 2 for write and 1 for execute or search. All of its bits must be
// there: 6 asked of a class that has 4 leaves 4, so it fails.
bool allowed(const struct stat& st, mode_t wanted, const Account& who) {
  if (who.uid == 0) {
    // Root reads and writes anything; it searches a directory, and runs a file, only when
    // some execute bit is set.
    if ((wanted & 1) == 0 || S_ISDIR(st.st_mode)) return true;
    // Reached only for something that is not a directory; a directory has already passed, whatever
    // its bits.
    return (st.st_mode & 0111) != 0;
  }
  return (bits_for(st, who) & wanted) == wanted;
}

// Every directory from the root down to dir must be searchable.
std::string search_problem(const std::filesystem::path& dir, const Account& who) {
  std::filesystem::path walked;
  for (const auto& part : dir) {
    walked /= part;
    struct stat st {};
    // stat follows symbolic links, so the type and mode judged are those of the link's target.
    if (stat(walked.c_str(), &st) != 0) return walked.string() + " does not exist";
    if (!S_ISDIR(st.st_mode)) return walked.string() + " is not a directory";
    if (!allowed(st, 1, who)) return walked.string() + " cannot be entered by " + who.name;
  }
  return "";
}

Account account_of(const struct passwd& pw) {
  Account a;
  a.name = pw.pw_name;
  a.uid = pw.pw_uid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // When 64 places are too few, the call fails and leaves the needed number in count, so the
  // second call has room.
  if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count);
  }
  // Drops the unused places, whose zeros would otherwise count as membership of group 0.
  groups.resize(static_cast<std::size_t>(count));
  a.groups = groups;
  return a;
}

}  // namespace

Account current_account() {
  Account a;
  a.uid = geteuid();
  const struct passwd* pw = getpwuid(a.uid);
  a.name = pw != nullptr ? pw->pw_name : std::to_string(a.uid);
  // getgroups need not include the effective group, so it is added here; a duplicate does no harm
  // in bits_for.
  a.groups.push_back(getegid());
  int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<std::size_t>(count));
    count = getgroups(count, more.data());
    if (count > 0) a.groups.insert(a.groups.end(), more.begin(), more.begin() + count);
  }
  return a;
}

std::optional<Account> account_named(const std::string& user) {
  // The name is tried first, so a user whose name is all digits wins over the account with that
  // number.
  const struct passwd* pw = getpwnam(user.c_str());
  if (pw == nullptr && !user.empty() && user.find_first_not_of("0123456789") == std::string::npos) {
    pw = getpwuid(static_cast<uid_t>(std::strtoul(user.c_str(), nullptr, 10)));
  }
  if (pw == nullptr) return std::nullopt;
  return account_of(*pw);
}

std::string access_problem(const std::filesystem::path& path, FileUse use, const Account& who) {
  std::filesystem::path full = std::filesystem::absolute(path).lexically_normal();
  std::filesystem::path dir = full.parent_path();
  std::string problem = search_problem(dir, who);
  if (!problem.empty()) return problem;
  struct stat st {};
  if (stat(full.c_str(), &st) != 0) {
    if (use == FileUse::kRead) return "missing";
    struct stat dir_st {};
    stat(dir.c_str(), &dir_st);
    // Creating a file takes both write and search permission on the directory, hence 3.
    if (!allowed(dir_st, 3, who))
      return "missing, and " + who.name + " cannot create it in " + dir.string();
    return "";
  }
  if (S_ISDIR(st.st_mode)) return "a directory, not a file";
  bool read = use != FileUse::kWrite;
  bool write = use != FileUse::kRead;
  // Asks for both bits at once so that a read-write use can say which half is missing.
  if (read && write && !allowed(st, 6, who)) {
    return allowed(st, 4, who) ? "readable but not writable for " + who.name
                               : "neither readable nor writable for " + who.name;
  }
  if (read && !allowed(st, 4, who)) return "not readable for " + who.name;
  if (write && !allowed(st, 2, who)) return "not writable for " + who.name;
  return "";
}

std::string directory_write_problem(const std::filesystem::path& dir, const Account& who) {
  std::filesystem::path full = std::filesystem::absolute(dir).lexically_normal();
  std::string problem = search_problem(full, who);
  if (!problem.empty()) return problem;
  struct stat st {};
  stat(full.c_str(), &st);
  return allowed(st, 3, who) ? "" : "not writable for " + who.name;
}

std::string directory_enter_problem(const std::filesystem::path& dir, const Account& who) {
  return search_problem(std::filesystem::absolute(dir).lexically_normal(), who);
}

}  // namespace yarnloom_board
