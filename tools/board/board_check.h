// `check DIR`: what will go wrong when the door runs on a board, found before a caller does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/board/file_access.h"

namespace yarnloom_board {

struct CheckPlaces {
  std::filesystem::path board_dir;  // the system directory: PCBOARD.DAT, PCBOARD.SYS
  std::filesystem::path door_dir;   // the door's current directory: YARNLOOM.CFG, LTL... files
};

// One line for each thing that will go wrong, each naming the file (and line) concerned and
// what the door will do; empty when nothing was found. Relative names are taken from the door
// directory, as the door takes them.
std::vector<std::string> board_findings(const CheckPlaces& places, const Account& who);

// Prints the findings and a summary; exit code 0 when nothing was found, 1 when something
// was, 2 when the check itself could not be made (no such user or directory).
int check_board(const CheckPlaces& places, const std::string& as_user);

}  // namespace yarnloom_board
