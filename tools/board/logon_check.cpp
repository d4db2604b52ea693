#include "tools/board/logon_check.h"

#include <vector>

#include "tools/board/board_files.h"
#include "tools/board/sample_board.h"

namespace yarnloom_board {

std::optional<LogonUser> find_logon_user(const std::filesystem::path& dir, std::string_view name) {
  // Read afresh each time: a caller added meanwhile can log on at once.
  std::vector<UserRecord> users = users_of(read_bytes(board_path(dir, kUsersName)).value_or(""));
  std::optional<std::uint16_t> number = find_user_named(users, name);
  // Level 0 is locked out (a removed caller among them).
  if (!number || users[*number - 1].security == 0) return std::nullopt;
  return LogonUser{*number, std::string(users[*number - 1].password.trimmed().view())};
}

std::string logon_name(std::string_view typed) {
  std::string name(typed);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

PasswordCheck check_password(const std::optional<LogonUser>& user, std::string_view typed) {
  std::string password(typed);
  for (char& c : password) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // A record without a password is no way in: anyone could give its name.
  if (!user || user->password.empty() || password != user->password) return PasswordCheck::kWrong;
  return user->password == kSamplePassword ? PasswordCheck::kSample : PasswordCheck::kRight;
}

}  // namespace yarnloom_board
