// Starting the door the way PCBoard's batch file does: in the board directory, as
// "yarnloom YARNLOOM.CFG <system directory> [mode]".
#pragma once

#include <filesystem>
#include <string>

namespace yarnloom_board {

// Replaces this process with the door; returns only when it cannot be started (after a
// message on report_fd). system_dir is the directory holding PCBOARD.SYS and PCBOARD.DAT.
void exec_door(const std::string& door, const std::filesystem::path& board,
               const std::filesystem::path& system_dir, const std::string& mode, int report_fd = 2);

}  // namespace yarnloom_board
