// `user add`, `passwd`, `set`, `remove` and `list`: a board's USERS file changed without
// patching records by hand, each change under the USERS lock, and the file listed one caller a
// line. Passwords are kept as PCBoard keeps them, plain text in their field: the file must be
// readable only by the board's account.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/board/pcboard_users.h"

namespace yarnloom_board {

using namespace lintel;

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

// Why this cannot be a caller's password (empty, too long, control characters, the sample
// password), or empty when it can. The password is upper-cased as PCBoard keeps it.
std::string password_problem(const std::string& password);

// The changes `user set` makes; what is not given is left as it is.
struct UserChanges {
  std::optional<std::uint8_t> level;
  std::optional<std::string> city;
  std::optional<std::string> expires;  // YYMMDD; "000000" for never
  std::optional<std::uint8_t> expired_level;
  std::optional<std::uint8_t> page_length;
};

// A removed caller's record stays where it is (record numbers, which the door and the nodes
// hold, never shift): its level is 0, PCBoard's locked out, and its password is blank, so no
// one can log on as it. `user passwd` and `user set --level` bring it back.
bool is_removed(const UserRecord& user);

// Each changes the record of the caller named, in place, under the USERS lock. Returns 0, or
// 1 after a message on stderr (nothing changed).
int set_password(const std::filesystem::path& dir, const std::string& name,
                 const std::string& password);
int change_user(const std::filesystem::path& dir, const std::string& name,
                const UserChanges& changes);
int remove_user(const std::filesystem::path& dir, const std::string& name);

// Appends the record to USERS in place, under the USERS lock (a door running on another node
// keeps writing its own record where it is). Returns 0, or 1 after a message on stderr.
int add_user(const std::filesystem::path& dir, const NewUser& user);

// What a sysop opening the board to callers must hear of, on stdout: USERS readable by other
// accounts, and callers who still have the sample password (who cannot log on through serve).
void warn_about_users(const std::filesystem::path& dir);

// One line per record: number, name, level, expiry, expert, page length, city; a removed
// caller says so. Returns 0, or
// 1 after a message on stderr.
int list_users(const std::filesystem::path& dir);

}  // namespace yarnloom_board
