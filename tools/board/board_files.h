// The sample board's files and the small host-file helpers the board stand-in uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/board/pcboard_users.h"

namespace yarnloom_board {

using namespace lintel;

// File names inside a board directory.
inline constexpr std::string_view kPcboardDatName = "PCBOARD.DAT";
inline constexpr std::string_view kPcboardSysName = "PCBOARD.SYS";
inline constexpr std::string_view kUsersName = "USERS";
inline constexpr std::string_view kDoorConfigName = "YARNLOOM.CFG";
inline constexpr std::string_view kStoryListName = "STORIES.DAT";

// Who may read a file written: everyone the umask allows, or the board's account alone (USERS,
// which holds the passwords).
enum class FileAccess { kShared, kOwnerOnly };

// Whole files, as bytes. read_bytes gives nothing when the file cannot be read; write_bytes
// writes a temporary file and renames it into place, so a failed write leaves the old file.
std::optional<std::string> read_bytes(const std::filesystem::path& path);
// Why a file cannot be read, for a message that names it: "no such file", "a directory, not a
// file", the system's reason ("Permission denied"); empty when it can be.
std::string read_problem(const std::filesystem::path& path);
// "cannot read PATH: REASON", with "(run init first)" when the file is missing: the line
// the commands print for a board file they cannot do without.
std::string cannot_read_message(const std::filesystem::path& path);
// Prints that message and gives the exit code for it: 2 for a directory where the file should
// be (the command was given the wrong path), else 1.
int report_unreadable(const std::filesystem::path& path);
bool write_bytes(const std::filesystem::path& path, std::string_view bytes,
                 FileAccess access = FileAccess::kShared);

// PCBoard's text files: each line ended by CR LF.
std::string crlf_lines(const std::vector<std::string>& lines);

// The records of a USERS file; a trailing partial record is ignored.
std::vector<UserRecord> users_of(std::string_view bytes);

// The record number (from 1) of the user whose name (or number) is given, compared without
// regard to case; nothing when there is none.
std::optional<std::uint16_t> find_user(const std::vector<UserRecord>& users,
                                       std::string_view name_or_number);

// The record number (from 1) of the user of that name, compared without regard to case and
// trailing blanks; a name of digits is a name here, never a record number.
std::optional<std::uint16_t> find_user_named(const std::vector<UserRecord>& users,
                                             std::string_view name);

// Where a board's file lives: the board directory, made absolute, and the name as it is there
// without regard to case (an exact match first); the name as given when there is none.
std::filesystem::path board_path(const std::filesystem::path& dir, std::string_view name);

}  // namespace yarnloom_board
