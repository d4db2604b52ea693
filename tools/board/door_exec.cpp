/*
 * Changes to the board directory and replaces the running program with the door, so a successful
 * start never returns; a step that fails writes its reason to report_fd and returns.
 */
#include "tools/board/door_exec.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/board/board_files.h"

namespace yarnloom_board {

void exec_door(const std::string& door, const std::filesystem::path& board,
               const std::filesystem::path& system_dir, const std::string& mode, int report_fd) {
  if (chdir(board.c_str()) != 0) {
    dprintf(report_fd, "cannot change to %s: %s\n", board.c_str(), std::strerror(errno));
    return;
  }
  std::vector<std::string> args = {door, std::string(kDoorConfigName), system_dir.string()};
  if (!mode.empty()) args.push_back(mode);
  // Points into the strings of args, so args must be complete before these addresses are taken.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp(door.c_str(), argv.data());
  dprintf(report_fd, "cannot run %s: %s\n", door.c_str(), std::strerror(errno));
}

}  // namespace yarnloom_board
