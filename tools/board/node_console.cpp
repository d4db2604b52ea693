/*
 * Gives a door a pseudo-terminal and looks after its master side. open_node_console comes first,
 * then take_node_console in the door's process, while the holder of the master calls
 * drain_node_console repeatedly and close_node_console at the end. The NodeConsole carries the
 * state between them, with a negative master meaning there is nothing to read, resize or close.
 */
#include "tools/board/node_console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace yarnloom_board {

namespace {

bool set_door_screen_size(int master) {
  winsize size{};
  size.ws_row = kNodeConsoleRows;
  size.ws_col = kNodeConsoleColumns;
  return ioctl(master, TIOCSWINSZ, &size) == 0;
}

}  // namespace

std::string open_node_console(NodeConsole& console) {
  // O_NOCTTY keeps the pty from becoming this process's controlling terminal, and O_CLOEXEC keeps
  // the door from inheriting the master through exec.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return std::string("cannot open a pty: ") + std::strerror(errno);
  const char* name = nullptr;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr ||
      !set_door_screen_size(master) ||
      fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
    // The message is built before close, which may change errno.
    std::string problem = std::string("cannot set up a pty: ") + std::strerror(errno);
    close(master);
    return problem;
  }
  console.master = master;
  console.slave_path = name;
  console.hung_up = false;
  return "";
}

bool take_node_console(const NodeConsole& console) {
  // Only a session leader without a controlling terminal can take one, so this must precede
  // TIOCSCTTY.
  if (setsid() < 0) return false;
  int slave = open(console.slave_path.c_str(), O_RDWR);
  if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) return false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (dup2(slave, fd) < 0) return false;
  }
  // A descriptor of 0 to 2 is itself one of the standard streams and must stay open.
  if (slave > 2) close(slave);
  setenv("TERM", kNodeConsoleTerm, 1);
  unsetenv("LTL_HEADLESS");
  return true;
}

void drain_node_console(NodeConsole& console) {
  if (console.master < 0) return;
  char buffer[4096];
  while (true) {
    ssize_t n = read(console.master, buffer, sizeof buffer);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    // EIO: the door's side is closed; it stays so until the door is reaped.
    if (n == 0 || errno != EAGAIN) console.hung_up = true;
    return;
  }
}

void redraw_node_console(pid_t door) {
  // The door leads its own process group on the console.
  if (door > 0) kill(-door, SIGWINCH);
}

void reset_node_console_size(const NodeConsole& console) {
  if (console.master >= 0) set_door_screen_size(console.master);
}

void close_node_console(NodeConsole& console) {
  if (console.master >= 0) close(console.master);
  console = NodeConsole{};
}

}  // namespace yarnloom_board
