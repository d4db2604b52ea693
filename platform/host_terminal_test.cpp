#include "platform/host_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

// A pseudo terminal whose far end the test keeps, to see what the program left on it.
struct PseudoTerminal {
  int master = -1;
  int slave = -1;
  PseudoTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    struct winsize size = {25, 80, 0, 0};
    if (slave >= 0) ioctl(slave, TIOCSWINSZ, &size);
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~PseudoTerminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  std::string output() const {
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    return all;
  }
};

constexpr tcflag_t kLineModes = ICANON | ECHO | ISIG;

// Another node's board hangs up on its door, or a sysop kills it: the program dies of the
// signal, and the terminal is in its own modes again and out of the full screen.
TEST(HostTerminalTest, ASignalThatEndsTheProgramGivesTheTerminalBack) {
  for (int signal_number : {SIGHUP, SIGTERM}) {
    PseudoTerminal pty;
    ASSERT_GE(pty.slave, 0);
    struct termios before {};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(pty.slave, STDIN_FILENO);
      dup2(pty.slave, STDOUT_FILENO);
      setenv("TERM", "xterm", 1);
      std::signal(signal_number, SIG_DFL);
      if (!host_terminal_open(true)) _exit(3);
      static ConsoleCell cells[kConsoleColumns * kConsoleDefaultRows];
      static bool dirty[kConsoleDefaultRows];
      HostScreenView view;
      view.cells = cells;
      view.rows = kConsoleDefaultRows;
      view.dirty_rows = dirty;
      host_terminal_draw(view);
      raise(signal_number);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << "signal " << signal_number << ", status " << status;
    struct termios after {};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag & kLineModes, before.c_lflag & kLineModes) << signal_number;
    std::string drawn = pty.output();
    EXPECT_NE(drawn.find("\x1b[?1049h"), std::string::npos);  // it did take the full screen
    EXPECT_NE(drawn.rfind("\x1b[?1049l"), std::string::npos) << signal_number;
  }
}

}  // namespace
