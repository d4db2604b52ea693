// The local console of a `dropfile` call's node: the door runs on a console pty (as under
// `serve`) while this process stays its parent, holding the pty and answering `spy` and
// `nodes` on the node's own socket (node_console_socket_path()). Nothing of the caller's line
// passes through here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace yarnloom_board {

struct DropDoor {
  std::filesystem::path board;
  int node = 0;
  std::filesystem::path node_dir;
  std::string caller;    // the caller's USERS name, for `nodes`
  std::string line;      // the LTL_COM1 setting
  int own_line_fd = -1;  // a line this process opened, closed here once the door has it
  std::string program;   // the door program
  std::string mode;
};

// Runs the door on a console and waits for it; gives its exit status (128 + the signal when
// a signal ended it). Nothing when the door cannot have a console: the caller's line is on
// stdin and stdout in a way that cannot be moved (two different files, say), or the pty or
// the socket cannot be had; the door is then run as before, without one.
std::optional<int> run_door_on_console(const DropDoor& door);

}  // namespace yarnloom_board
