/*
 * Adds, changes, removes and lists the callers in a board's USERS file. The commands that write
 * share one path: LockedUsers takes the lock and reads the records, one record is built or altered
 * in memory, and that record alone is written at its own offset while the lock is still held.
 * Checks that do not need the records are made before the lock is taken. list_users and
 * warn_about_users read the file without the lock. Existing records are never moved or deleted, so
 * a record number stays with its caller.
 */
#include "tools/board/board_users.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "kit/board/pcboard_fields.h"
#include "tools/board/board_files.h"
#include "tools/board/sample_board.h"
#include "tools/board/users_lock.h"

namespace yarnloom_board {

using namespace lintel;

namespace {

constexpr std::size_t kMostCallers = 65535;  // the record number is a 16-bit word

bool has_control_bytes(const std::string& s) {
  // Unsigned, so bytes from 128 up, such as CP437 letters, are not taken for negative values below
  // 32.
  for (unsigned char c : s) {
    if (c < 32 || c == 127) return true;
  }
  return false;
}

struct TextRule {
  const char* what;
  const std::string* value;
  std::size_t width;
};

}  // namespace

UserRecord new_user_record(const NewUser& user, std::uint8_t scratch_number) {
  UserRecord u;
  // Fields not set below, such as calls, uploads and minutes_today, start as zero bytes, and no
  // stray memory reaches the file.
  std::memset(&u, 0, sizeof u);
  u.name.set(user.name);
  u.city.set(user.city);
  u.password.set(user.password);
  u.business_phone.set(user.business_phone);
  u.home_phone.set(user.home_phone);
  u.last_call_date.set("000000");
  u.last_call_time.set("00:00");
  u.expert = user.expert ? 'Y' : 'N';
  u.last_new_files_date.set("000000");
  u.security = user.level;
  u.page_length = user.page_length;
  u.bytes_today = mbf_double_of(0);
  u.comment1.set("");
  u.comment2.set("");
  u.expiration_date.set(user.expires);
  u.expired_security = user.expired_level.value_or(user.level);
  u.total_downloaded = mbf_double_of(0);
  u.total_uploaded = mbf_double_of(0);
  u.scratch_number = scratch_number;
  return u;
}

std::string new_user_problem(const NewUser& user, const std::vector<UserRecord>& users) {
  if (user.name.empty() || user.name.find_first_not_of(' ') == std::string::npos) {
    return "a caller needs a name";
  }
  if (user.name.front() == ' ') return "a name cannot begin with a blank";
  // The widths are those of the record's fields, as the offsets in board_show.cpp bear out: city
  // runs from 25 to 49, which is 24 bytes, and password from 49 to 61, which is 12.
  const TextRule rules[] = {{"name", &user.name, 25},
                            {"city", &user.city, 24},
                            {"password", &user.password, 12},
                            {"business phone", &user.business_phone, 13},
                            {"home phone", &user.home_phone, 13}};
  for (const TextRule& r : rules) {
    if (r.value->size() > r.width) {
      return std::string(r.what) + " is longer than " + std::to_string(r.width) + " characters";
    }
    if (has_control_bytes(*r.value)) return std::string(r.what) + " holds control characters";
  }
  // Six characters are not enough: 1992-1 has six and fails on the hyphen.
  if (user.expires.size() != 6 ||
      user.expires.find_first_not_of("0123456789") != std::string::npos) {
    return "the expiry date must be YYMMDD (000000 for never)";
  }
  if (find_user_named(users, user.name)) return user.name + " is a caller already";
  // With 65534 records one more still fits, as number 65535; with 65535 the next number would be
  // 65536, which wraps to 0 in 16 bits.
  if (users.size() >= kMostCallers) return "USERS holds as many callers as it can";
  return "";
}

namespace {

// USERS read under its lock: the records, or a message on stderr and nothing.
struct LockedUsers {
  // Declared before lock, because members are initialized in declaration order and lock is built
  // from path. The lock lasts as long as this object, so reading, editing and writing are one step
  // to others who take it.
  std::filesystem::path path;
  UsersLock lock;
  std::vector<UserRecord> records;

  explicit LockedUsers(const std::filesystem::path& dir)
      : path(board_path(dir, kUsersName)), lock(path) {}

  // 0 when read; otherwise the exit code, after the message that names the file and why.
  int read() {
    // No lock descriptor although the file can be read means that write access is what failed; a
    // file that cannot be read falls through to report_unreadable.
    if (lock.fd() < 0 && read_problem(path).empty()) {
      std::fprintf(stderr, "cannot write %s: it may be read but not written here\n", path.c_str());
      return 1;
    }
    std::optional<std::string> bytes;
    if (lock.fd() >= 0) bytes = read_bytes(path);
    if (!bytes) return report_unreadable(path);
    // Offsets are worked out from whole records. With a partial tail, a new record would land on
    // top of the leftover bytes instead of after them.
    if (bytes->size() % kUserRecordSize != 0) {
      std::fprintf(stderr, "%s is %zu bytes, not whole records of %u: not changed\n", path.c_str(),
                   bytes->size(), unsigned{kUserRecordSize});
      return 1;
    }
    records = users_of(*bytes);
    return 0;
  }

  // The record number (from 1) of the caller named, or nothing after a message.
  std::optional<std::uint16_t> find(const std::string& name) {
    std::optional<std::uint16_t> number = find_user_named(records, name);
    if (!number) std::fprintf(stderr, "%s is not a caller in %s\n", name.c_str(), path.c_str());
    return number;
  }

  bool write(std::uint16_t number, const UserRecord& record) {
    // Record numbers start at 1 and offsets at 0: record 1 is at byte 0, record 3 at twice the
    // record size.
    long long at = static_cast<long long>(number - 1) * kUserRecordSize;
    if (!write_at(lock.fd(), &record, sizeof record, at)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return false;
    }
    return true;
  }
};

bool is_sample_password(std::string_view password) {
  return password == kSamplePassword;
}

}  // namespace

std::string password_problem(const std::string& password) {
  if (password.empty()) return "a password cannot be empty";
  if (password.size() > 12) return "a password is at most 12 characters";
  if (has_control_bytes(password)) return "a password cannot hold control characters";
  if (password.front() == ' ' || password.back() == ' ') {
    return "a password cannot begin or end with a blank";
  }
  if (is_sample_password(password)) return "that is the sample password everyone knows";
  return "";
}

bool is_removed(const UserRecord& user) {
  // Both marks are needed: a caller added at level 10 without a password is not removed, and one
  // given a password again no longer counts as removed even while its level is 0.
  return user.security == 0 && user.password.trimmed().view().empty();
}

int add_user(const std::filesystem::path& dir, const NewUser& user) {
  LockedUsers users(dir);
  if (int failed = users.read()) return failed;
  if (std::string problem = new_user_problem(user, users.records); !problem.empty()) {
    std::fprintf(stderr, "cannot add the caller: %s\n", problem.c_str());
    return 1;
  }
  // The new scratch number is one above the highest in use: the sample board's five callers lead
  // to 6.
  std::uint8_t scratch = 0;
  for (const UserRecord& u : users.records) scratch = std::max(scratch, u.scratch_number);
  UserRecord record = new_user_record(user, static_cast<std::uint8_t>(scratch + 1));
  auto number = static_cast<std::uint16_t>(users.records.size() + 1);
  // The new record goes just past the end. If that fails, the cut goes back to (number - 1) whole
  // records, which is the old length because read() refuses a partial tail.
  if (!users.write(number, record)) {
    // Never leave a partial record behind.
    [[maybe_unused]] int cut =
        ftruncate(users.lock.fd(), static_cast<off_t>(number - 1) * kUserRecordSize);
    return 1;
  }
  std::printf("added %s as record %u\n", user.name.c_str(), unsigned{number});
  if (user.password.empty()) {
    std::printf("%s cannot log on through serve until given a password (user passwd)\n",
                user.name.c_str());
  }
  return 0;
}

int set_password(const std::filesystem::path& dir, const std::string& name,
                 const std::string& password) {
  // Checked before the lock, so a bad password neither waits for another holder nor touches USERS.
  if (std::string problem = password_problem(password); !problem.empty()) {
    std::fprintf(stderr, "password not changed: %s\n", problem.c_str());
    return 1;
  }
  LockedUsers users(dir);
  if (int failed = users.read()) return failed;
  std::optional<std::uint16_t> number = users.find(name);
  if (!number) return 1;
  UserRecord record = users.records[*number - 1];
  // Asked before the new password goes in, since is_removed is false once the password is not
  // blank.
  bool was_removed = is_removed(record);
  record.password.set(password);
  if (!users.write(*number, record)) return 1;
  std::printf("the password of %s is changed\n", name.c_str());
  if (was_removed) {
    std::printf("%s is still at level 0 (locked out): user set %s '%s' --level N\n", name.c_str(),
                dir.c_str(), name.c_str());
  }
  return 0;
}

int change_user(const std::filesystem::path& dir, const std::string& name,
                const UserChanges& changes) {
  if (changes.city && (changes.city->size() > 24 || has_control_bytes(*changes.city))) {
    std::fprintf(stderr,
                 "not changed: a city is up to 24 characters, without control characters\n");
    return 1;
  }
  if (changes.expires && (changes.expires->size() != 6 ||
                          changes.expires->find_first_not_of("0123456789") != std::string::npos)) {
    std::fprintf(stderr, "not changed: the expiry date must be YYMMDD (000000 for never)\n");
    return 1;
  }
  LockedUsers users(dir);
  if (int failed = users.read()) return failed;
  std::optional<std::uint16_t> number = users.find(name);
  if (!number) return 1;
  UserRecord record = users.records[*number - 1];
  // The optionals tell a level of 0 from no level given. The record is a copy of the one read, so
  // a field not given is written back as it was.
  if (changes.level) record.security = *changes.level;
  if (changes.city) record.city.set(*changes.city);
  if (changes.expires) record.expiration_date.set(*changes.expires);
  if (changes.expired_level) record.expired_security = *changes.expired_level;
  if (changes.page_length) record.page_length = *changes.page_length;
  if (!users.write(*number, record)) return 1;
  std::printf("%s is changed\n", name.c_str());
  return 0;
}

int remove_user(const std::filesystem::path& dir, const std::string& name) {
  LockedUsers users(dir);
  if (int failed = users.read()) return failed;
  std::optional<std::uint16_t> number = users.find(name);
  if (!number) return 1;
  UserRecord record = users.records[*number - 1];
  record.security = 0;
  // The level after expiry goes too: left at 15, say, it would take effect once the expiration
  // date had passed. Bringing the caller back with a new level alone leaves this one at 0.
  record.expired_security = 0;
  record.password.set("");
  if (!users.write(*number, record)) return 1;
  std::printf("%s (record %u) is removed: locked out, the record kept in place\n", name.c_str(),
              unsigned{*number});
  return 0;
}

void warn_about_users(const std::filesystem::path& dir) {
  std::filesystem::path path = board_path(dir, kUsersName);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IROTH) != 0) {
    std::printf(
        "warning: %s, which holds the passwords, is readable by every account: "
        "chmod 600 it\n",
        path.c_str());
  }
  std::string names;
  for (const UserRecord& u : users_of(read_bytes(path).value_or(""))) {
    if (u.password.trimmed().view() != kSamplePassword) continue;
    names += (names.empty() ? "" : ", ") + std::string(u.name.trimmed().view());
  }
  if (!names.empty()) {
    std::printf(
        "these callers still have the sample password and cannot log on until given "
        "their own (yarnloom-board user passwd %s \"NAME\"): %s\n",
        dir.c_str(), names.c_str());
  }
}

int list_users(const std::filesystem::path& dir) {
  std::optional<std::string> bytes = read_bytes(board_path(dir, kUsersName));
  if (!bytes) return report_unreadable(board_path(dir, kUsersName));
  std::printf("%5s  %-25s %5s  %-12s %-6s %4s  %s\n", "REC", "NAME", "LEVEL", "EXPIRES", "EXPERT",
              "PAGE", "CITY");
  std::size_t number = 1;
  for (const UserRecord& u : users_of(*bytes)) {
    std::string expires(u.expiration_date.raw());
    if (expires.starts_with('0')) {
      expires = "never";
    } else {
      // The level after expiry follows in brackets, as in 920101 (15). With a three-digit level
      // that makes 12 characters, just the width of the column.
      expires += " (" + std::to_string(u.expired_security) + ")";
    }
    std::printf("%5zu  %-25s %5u  %-12s %-6s %4u  %s%s\n", number++,
                std::string(u.name.trimmed().view()).c_str(), unsigned{u.security}, expires.c_str(),
                u.expert == 'Y' ? "yes" : "no", unsigned{u.page_length},
                std::string(u.city.trimmed().view()).c_str(), is_removed(u) ? " (removed)" : "");
  }
  // The loop lists whole records, so leftover bytes are reported here; the commands that write
  // refuse such a file.
  if (bytes->size() % kUserRecordSize != 0) {
    std::printf("(and %zu bytes of a partial record)\n", bytes->size() % kUserRecordSize);
  }
  return 0;
}

}  // namespace yarnloom_board
