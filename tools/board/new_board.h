// `new DIR`: an empty board of one's own: the configuration the door reads, a USERS file with
// the sysop alone, the kit's help files, an empty story list; no sample callers or stories.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/board/board_files.h"

namespace yarnloom_board {

struct NewBoardFile {
  std::string name;
  std::string bytes;
};

// The files of an empty board in dir whose sysop (record 1, level 110) has that password.
std::vector<NewBoardFile> new_board_files(const std::filesystem::path& dir,
                                          const std::string& sysop_password);

// Why the password cannot be the sysop's (empty, too long, control characters); "" when it can.
std::string sysop_password_problem(const std::string& password);

// Writes the board into dir, which must be empty or missing. The password is read from the
// terminal without echo (asked twice), or as the first line of standard input when that is
// not a terminal. Returns 0, or 1 after a message on stderr (2 when dir is a file).
int new_board(const std::filesystem::path& dir);

}  // namespace yarnloom_board
