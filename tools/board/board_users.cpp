#include "tools/board/board_users.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "kit/board/pcboard_fields.h"
#include "tools/board/board_files.h"

namespace {

constexpr std::size_t kMostCallers = 65535;  // the record number is a 16-bit word

bool has_control_bytes(const std::string& s) {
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
  if (user.expires.size() != 6 ||
      user.expires.find_first_not_of("0123456789") != std::string::npos) {
    return "the expiry date must be YYMMDD (000000 for never)";
  }
  if (find_user_named(users, user.name)) return user.name + " is a caller already";
  if (users.size() >= kMostCallers) return "USERS holds as many callers as it can";
  return "";
}

int add_user(const std::filesystem::path& dir, const NewUser& user) {
  std::filesystem::path path = board_path(dir, kUsersName);
  std::optional<std::string> bytes = read_bytes(path);
  if (!bytes) {
    return report_unreadable(path);
  }
  if (bytes->size() % kUserRecordSize != 0) {
    std::fprintf(stderr, "%s is %zu bytes, not whole records of %u: not changed\n", path.c_str(),
                 bytes->size(), unsigned{kUserRecordSize});
    return 1;
  }
  std::vector<UserRecord> users = users_of(*bytes);
  if (std::string problem = new_user_problem(user, users); !problem.empty()) {
    std::fprintf(stderr, "cannot add the caller: %s\n", problem.c_str());
    return 1;
  }
  std::uint8_t scratch = 0;
  for (const UserRecord& u : users) scratch = std::max(scratch, u.scratch_number);
  UserRecord record = new_user_record(user, static_cast<std::uint8_t>(scratch + 1));

  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(&record), sizeof record);
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("added %s as record %zu\n", user.name.c_str(), users.size() + 1);
  return 0;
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
      expires += " (" + std::to_string(u.expired_security) + ")";
    }
    std::printf("%5zu  %-25s %5u  %-12s %-6s %4u  %s\n", number++,
                std::string(u.name.trimmed().view()).c_str(), unsigned{u.security}, expires.c_str(),
                u.expert == 'Y' ? "yes" : "no", unsigned{u.page_length},
                std::string(u.city.trimmed().view()).c_str());
  }
  if (bytes->size() % kUserRecordSize != 0) {
    std::printf("(and %zu bytes of a partial record)\n", bytes->size() % kUserRecordSize);
  }
  return 0;
}
