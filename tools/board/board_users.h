// `user add` and `user list`: callers added to a board's USERS file without patching records
// by hand, and the file listed one caller a line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/board/pcboard_users.h"

// The facts of a new caller that the door uses or shows.
struct NewUser {
  std::string name;  // upper-cased, at most 25 characters
  std::uint8_t level = 10;
  std::string city;
  std::string password;
  std::string business_phone;
  std::string home_phone;
  bool expert = false;
  std::uint8_t page_length = 23;
  std::string expires = "000000";             // YYMMDD; "000000" for never
  std::optional<std::uint8_t> expired_level;  // the level after expiry; default: unchanged
};

// The record for the new caller, the next free scratch number given. The text fields of
// `user` must already fit; see new_user_problem.
UserRecord new_user_record(const NewUser& user, std::uint8_t scratch_number);

// Why the caller cannot be added to these records (a name that is empty, too long, held
// already, a field too long or holding control characters), or empty when it can.
std::string new_user_problem(const NewUser& user, const std::vector<UserRecord>& users);

// Appends the record to USERS in place (a door running on another node keeps writing its
// own record where it is). Returns 0, or 1 after a message on stderr.
int add_user(const std::filesystem::path& dir, const NewUser& user);

// One line per record: number, name, level, expiry, expert, page length, city. Returns 0, or
// 1 after a message on stderr.
int list_users(const std::filesystem::path& dir);
