// A node's local console under `serve`: a pty whose slave side is the door's terminal (its
// screen with the status rows, and the sysop's keyboard) while serve holds the master. Nobody
// watches it until the sysop attaches with `spy`; meanwhile serve reads and drops what the
// door draws, so the door never waits on its screen. An attach has the door draw it all again,
// and the spy gives the pty its terminal's size while it shows it.
#pragma once

#include <sys/types.h>

#include <string>

namespace yarnloom_board {

inline constexpr int kNodeConsoleColumns = 80;
inline constexpr int kNodeConsoleRows = 25;
// What the door is told its terminal is.
inline constexpr const char* kNodeConsoleTerm = "xterm";

struct NodeConsole {
  int master = -1;  // -1: no console (the door runs headless)
  std::string slave_path;
  bool hung_up = false;  // the door's side is closed: nothing more to read
};

// A new pty of 80x25 for one door; gives "" or what went wrong.
std::string open_node_console(NodeConsole& console);

// In the door's process before exec: a session of its own with the console as its
// controlling terminal on stdin, stdout and stderr. False when that cannot be done.
bool take_node_console(const NodeConsole& console);

// Reads and drops what the door has drawn; marks the console hung up once the door's side
// has closed.
void drain_node_console(NodeConsole& console);

// Makes the door draw its whole screen again: its terminal was resized, as far as it knows.
void redraw_node_console(pid_t door);

// Back to 80x25 once no spy shows it (a spy sizes it to the sysop's terminal).
void reset_node_console_size(const NodeConsole& console);

void close_node_console(NodeConsole& console);

}  // namespace yarnloom_board
