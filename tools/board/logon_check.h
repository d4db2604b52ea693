// The one check of a caller's name and password against USERS, for serve's logon dialogue and
// for a bridge that takes the password itself (SSH).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/board/logon_dialogue.h"

namespace yarnloom_board {

// The caller of that name in the board's USERS, read afresh; none for an unknown name or a
// locked-out caller (level 0).
std::optional<LogonUser> find_logon_user(const std::filesystem::path& dir, std::string_view name);

// A name as typed, as it is looked up: upper case, trailing blanks dropped.
std::string logon_name(std::string_view typed);

enum class PasswordCheck {
  kRight,
  kWrong,   // an unknown name, a record without a password or a wrong password: one answer
  kSample,  // right, but the sample password every new board starts with, which is refused
};

PasswordCheck check_password(const std::optional<LogonUser>& user, std::string_view typed);

}  // namespace yarnloom_board
