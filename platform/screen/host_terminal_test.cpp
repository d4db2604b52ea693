#include "platform/screen/host_terminal.h"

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
      static ScreenCell cells[kScreenColumns * kScreenDefaultRows];
      static bool dirty[kScreenDefaultRows];
      HostScreenView view;
      view.cells = cells;
      view.rows = kScreenDefaultRows;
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

std::string drain(int master) {
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  return all;
}

// In a child on the pty: a full row drawn, then cells changed at both of its ends and in the
// middle, then a row marked dirty with nothing changed, then the terminal lent and taken
// back. Exits with the number of the step whose output was wrong, 0 when all were right.
[[noreturn]] void draw_changes_of_one_row(int master, int slave) {
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  setenv("TERM", "xterm", 1);
  if (!host_terminal_open(true)) _exit(10);
  static ScreenCell cells[kScreenColumns * kScreenDefaultRows];
  static bool dirty[kScreenDefaultRows];
  const std::string text = "The night shift wove another row of the long tale, thread over thread.";
  for (std::size_t i = 0; i < text.size(); ++i) cells[2 * kScreenColumns + i].ch = text[i];
  HostScreenView view;
  view.cells = cells;
  view.rows = kScreenDefaultRows;
  view.dirty_rows = dirty;
  view.cursor_column = 1;
  view.cursor_row = 1;
  host_terminal_draw(view);
  if (drain(master).find(text) == std::string::npos) _exit(1);

  ScreenCell* row = cells + 2 * kScreenColumns;
  row[0].ch = '<';
  row[40].ch = '^';
  row[kScreenColumns - 1].ch = '>';
  dirty[2] = true;
  host_terminal_draw(view);
  std::string changed = drain(master);
  for (char mark : {'<', '^', '>'}) {
    if (changed.find(mark) == std::string::npos) _exit(2);
  }
  if (changed.find("night") != std::string::npos) _exit(3);  // the unchanged cells stay

  host_terminal_draw(view);  // the row is still marked, but nothing in it changed
  if (drain(master).find_first_of("<^>") != std::string::npos) _exit(4);

  host_terminal_suspend();
  drain(master);
  host_terminal_resume();
  dirty[2] = false;
  host_terminal_draw(view);  // after a child program every cell is drawn again
  if (drain(master).find("night shift") == std::string::npos) _exit(5);
  host_terminal_close();
  _exit(0);
}

TEST(HostTerminalTest, ADirtyRowDrawsWhatChangedInItAndTheWholeScreenAfterALend) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) draw_changes_of_one_row(pty.master, pty.slave);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that drew wrongly";
}

TEST(HostTerminalTest, TheScreenSitsAtTheFootOfAnyTerminal) {
  const struct {
    int screen_rows;
    int lines;
    HostPlacement place;
  } cases[] = {
      {25, 25, {0, 0, 25}},
      {25, 40, {0, 15, 25}},  // taller: blank rows above, the status area at the bottom
      {25, 24, {1, 0, 24}},   // shorter: the screen's bottom rows
      {50, 30, {20, 0, 30}},
  };
  for (const auto& c : cases) {
    HostPlacement place = host_placement(c.screen_rows, c.lines);
    EXPECT_EQ(place.first_row, c.place.first_row) << c.lines;
    EXPECT_EQ(place.top, c.place.top) << c.lines;
    EXPECT_EQ(place.rows, c.place.rows) << c.lines;
  }
}

TEST(HostTerminalTest, AStatusRowIsFittedToANarrowTerminal) {
  auto row_of = [](const std::string& text) {
    std::array<ScreenCell, kScreenColumns> cells{};
    for (std::size_t i = 0; i < cells.size(); ++i) {
      cells[i] = {static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '), 0x70};
    }
    return cells;
  };
  auto text_of = [](const std::array<ScreenCell, kScreenColumns>& cells, int columns) {
    std::string text;
    for (int i = 0; i < columns; ++i) text += static_cast<char>(cells[i].ch);
    return text;
  };
  const std::string line = " (Local) JOHN SMITH - SPRINGFIELD              YARNLOOM 10:00  45 ";
  const std::string help = std::string(66, ' ') + "7 (Home)=Help";
  const struct {
    std::string row;
    int columns;
    std::string shown;
  } cases[] = {
      {line, 70, line + "    "},  // it fits: as it is
      {line, 60, " (Local) JOHN SMITH - SPRINGFIELD YARNLOOM 10:00 45         "},
      {help, 40, " 7 (Home)=Help" + std::string(26, ' ')},
      {std::string(80, 'x'), 60, std::string(60, 'x')},  // no blanks to take: cut
  };
  for (const auto& c : cases) {
    auto fitted = host_fitted_row(row_of(c.row).data(), c.columns);
    EXPECT_EQ(text_of(fitted, c.columns), c.shown) << c.columns;
    EXPECT_EQ(fitted[c.columns - 1].attr, 0x70) << "the bar spans the terminal";
  }
}

}  // namespace
