#include "platform/screen/host_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/screen/cp437.h"
#include "platform/time/host_signals.h"

namespace {

// PC colour number to curses colour number (the PC puts blue at 1, curses red).
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

enum class Palette { kNone, kEight, kSixteen };

// Signals that end the program while curses owns the terminal (a board hanging up on its
// door, a kill, a signal the door has no use for, a crash): the terminal is given back before
// the program dies of them. SIGHUP and SIGTERM are the call's (platform/host_signals.h) and
// are left to it; SIGINT and SIGQUIT are ignored by the console.
constexpr std::array<int, 19> kEndingSignals = {
    SIGHUP,  SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR, SIGXCPU,
    SIGXFSZ, SIGSYS,  SIGTRAP, SIGSTKFLT, SIGABRT, SIGSEGV,   SIGBUS,  SIGFPE, SIGILL};

struct Terminal {
  SCREEN* curses = nullptr;
  Palette palette = Palette::kNone;
  int input_fd = -1;
  bool input_open = false;
  struct termios saved_input {};
  bool input_saved = false;
  struct termios saved_output {};
  bool output_saved = false;
  struct sigaction saved_winch {};
  std::array<struct sigaction, kEndingSignals.size()> saved_ending{};
  std::array<bool, kEndingSignals.size()> ending_caught{};
  // The terminal's own strings for leaving full-screen mode, prepared at open so that a
  // signal handler only has to write them.
  std::array<char, 256> leave{};
  std::size_t leave_length = 0;
  // What curses was last given, by screen row, so that a dirty row hands it only the cells
  // that changed: a typed character costs a cell or the rest of its row, not the whole row.
  std::array<ScreenCell, kScreenColumns * kScreenMaxRows> shown{};
  bool shown_valid = false;
};

Terminal terminal;
volatile std::sig_atomic_t resized = 0;

void on_window_change(int) {
  resized = 1;
}

// The terminal given back, then the signal again with its default action, so the program
// ends as it would have.
void on_ending_signal(int signal_number) {
  host_terminal_restore_from_signal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Caught only where the default would end the program; an ignored signal stays ignored.
void catch_ending_signals() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigfillset(&action.sa_mask);
    sigaction(kEndingSignals[i], nullptr, &terminal.saved_ending[i]);
    terminal.ending_caught[i] = terminal.saved_ending[i].sa_handler == SIG_DFL;
    if (terminal.ending_caught[i]) sigaction(kEndingSignals[i], &action, nullptr);
  }
}

void release_ending_signals() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (terminal.ending_caught[i]) sigaction(kEndingSignals[i], &terminal.saved_ending[i], nullptr);
    terminal.ending_caught[i] = false;
  }
}

// Appends a terminal string without its padding marks ("$<5>").
void append_leave(const char* capability) {
  if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return;
  for (const char* c = capability; *c != '\0'; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      while (*c != '\0' && *c != '>') ++c;
      if (*c == '\0') break;
      continue;
    }
    if (terminal.leave_length < terminal.leave.size()) terminal.leave[terminal.leave_length++] = *c;
  }
}

// Normal colours, the whole screen as scrolling region, the cursor shown, the full-screen
// mode left: what curses itself does when it ends.
void prepare_leave_strings() {
  terminal.leave_length = 0;
  append_leave(tigetstr("sgr0"));
  char* region = tigetstr("csr");
  if (region != nullptr && region != reinterpret_cast<char*>(-1)) {
    append_leave(tiparm(region, 0, LINES - 1));
  }
  append_leave(tigetstr("cnorm"));
  append_leave(tigetstr("rmcup"));
}

// ncurses needs a UTF-8 locale to draw the box and block characters.
void use_utf8_locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Colour pairs: with 16 colours one pair per foreground 0-15 and background 0-7; with 8
// colours one per foreground 0-7 and background, bright drawn as bold. Pair 0 is fixed by
// curses to the default colours, which are set to light grey on black, the PC's 07h, so
// that combination uses pair 0 and black on black takes its number.
short pair_number(int foreground, int background) {
  int colours = terminal.palette == Palette::kSixteen ? 16 : 8;
  int number = background * colours + foreground;
  if (number == 7) return 0;
  if (number == 0) return 7;
  return static_cast<short>(number);
}

short curses_colour(int pc_colour) {
  short colour = kCursesColour[pc_colour & 7];
  return (pc_colour & 8) ? static_cast<short>(colour + 8) : colour;
}

void set_up_colours() {
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) {
    terminal.palette = Palette::kSixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    terminal.palette = Palette::kEight;
  } else {
    return;
  }
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  int foregrounds = terminal.palette == Palette::kSixteen ? 16 : 8;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foregrounds; ++foreground) {
      short pair = pair_number(foreground, background);
      if (pair != 0) init_pair(pair, curses_colour(foreground), curses_colour(background));
    }
  }
}

void cell_look(std::uint8_t attr, attr_t& attrs, short& pair) {
  int foreground = attr & 0x0F;
  int background = (attr >> 4) & 0x07;
  attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
  switch (terminal.palette) {
    case Palette::kSixteen:
      pair = pair_number(foreground, background);
      break;
    case Palette::kEight:
      pair = pair_number(foreground & 7, background);
      if (foreground & 8) attrs |= A_BOLD;
      break;
    case Palette::kNone:
      pair = 0;
      if (foreground & 8) attrs |= A_BOLD;
      if (background != 0) attrs |= A_REVERSE;
      break;
  }
}

bool same_cell(const ScreenCell& a, const ScreenCell& b) {
  return a.ch == b.ch && a.attr == b.attr;
}

// A run of cells of one row, handed to curses in one call: cell by cell, curses moves its
// cursor and checks each glyph again, a tenth of the work of drawing a typed key.
void draw_cells(int row, int column, const ScreenCell* cells, int count) {
  std::array<cchar_t, kScreenColumns> looks;
  for (int i = 0; i < count; ++i) {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    cell_look(cells[i].attr, attrs, pair);
    wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(cells[i].ch)), L'\0'};
    setcchar(&looks[i], glyph, attrs, pair, nullptr);
  }
  mvadd_wchnstr(row, column, looks.data(), count);
}

void follow_window_size() {
  if (!resized) return;
  resized = 0;
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);
}

}  // namespace

HostPlacement host_placement(int screen_rows, int lines) {
  if (lines >= screen_rows) return {0, lines - screen_rows, screen_rows};
  return {screen_rows - lines, 0, lines};
}

std::array<ScreenCell, kScreenColumns> host_fitted_row(const ScreenCell* cells, int columns) {
  std::array<ScreenCell, kScreenColumns> row{};
  int width = kScreenColumns;
  while (width > 0 && cells[width - 1].ch == ' ') --width;
  bool squeeze = width > columns;
  int out = 0;
  for (int i = 0; i < kScreenColumns; ++i) {
    bool repeated_blank = squeeze && i > 0 && cells[i].ch == ' ' && cells[i - 1].ch == ' ';
    if (i < width && !repeated_blank) row[out++] = cells[i];
  }
  ScreenCell blank{' ', cells[kScreenColumns - 1].attr};
  for (; out < kScreenColumns; ++out) row[out] = blank;
  return row;
}

// Only async-signal-safe calls: the saved modes back, the leave strings out.
void host_terminal_restore_from_signal() {
  if (terminal.curses == nullptr) return;
  if (terminal.output_saved) tcsetattr(STDOUT_FILENO, TCSANOW, &terminal.saved_output);
  if (terminal.input_saved) tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved_input);
  if (terminal.leave_length > 0) {
    ssize_t written = write(STDOUT_FILENO, terminal.leave.data(), terminal.leave_length);
    (void)written;
  }
}

bool host_terminal_open(bool read_keys) {
  if (terminal.curses != nullptr) return true;
  use_utf8_locale();
  // Our handler first, so that curses leaves window changes to us.
  struct sigaction action {};
  action.sa_handler = on_window_change;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, &terminal.saved_winch);
  if (read_keys && tcgetattr(STDIN_FILENO, &terminal.saved_input) == 0) {
    terminal.input_saved = true;
  }
  terminal.output_saved = tcgetattr(STDOUT_FILENO, &terminal.saved_output) == 0;
  // Before curses, which would otherwise take SIGTERM for itself and exit with code 1.
  terminal.leave_length = 0;
  catch_ending_signals();
  terminal.curses = newterm(nullptr, stdout, stdin);
  if (terminal.curses == nullptr) {
    release_ending_signals();
    sigaction(SIGWINCH, &terminal.saved_winch, nullptr);
    return false;
  }
  prepare_leave_strings();
  // A stuck program ended by a call signal gives the terminal back too.
  platform_set_terminal_give_back(host_terminal_restore_from_signal);
  raw();  // no signals from Ctrl-C, Ctrl-Z or Ctrl-backslash: they are keys
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  set_up_colours();
  // Keys are read by the console, not by curses: a key typed during a draw must not make
  // curses poll the keyboard and cut the draw short.
  typeahead(-1);
  terminal.shown_valid = false;
  terminal.input_fd = read_keys ? STDIN_FILENO : -1;
  terminal.input_open = read_keys;
  return true;
}

void host_terminal_close() {
  if (terminal.curses == nullptr) return;
  curs_set(1);
  endwin();
  delscreen(terminal.curses);
  terminal.curses = nullptr;
  if (terminal.input_saved) tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved_input);
  terminal.input_saved = false;
  terminal.output_saved = false;
  release_ending_signals();
  sigaction(SIGWINCH, &terminal.saved_winch, nullptr);
  terminal.input_fd = -1;
  terminal.input_open = false;
  std::fflush(stdout);
}

void host_terminal_draw(const HostScreenView& view) {
  if (terminal.curses == nullptr) return;
  bool all_rows = resized != 0 || !terminal.shown_valid;
  follow_window_size();
  if (all_rows) erase();  // rows and columns beyond the door's screen are blank
  HostPlacement place = host_placement(view.rows, LINES);
  int columns = kScreenColumns < COLS ? kScreenColumns : COLS;
  bool narrow = columns < kScreenColumns;
  for (int row = 0; row < place.rows; ++row) {
    int screen_row = row + place.first_row;
    if (!all_rows && !view.dirty_rows[screen_row]) continue;
    const ScreenCell* cells = view.cells + screen_row * kScreenColumns;
    ScreenCell* shown = terminal.shown.data() + screen_row * kScreenColumns;
    std::array<ScreenCell, kScreenColumns> fitted;
    if (narrow && screen_row >= view.rows - view.fitted_rows) {
      fitted = host_fitted_row(cells, columns);
      cells = fitted.data();
    }
    int first = 0;
    int last = columns - 1;
    if (!all_rows) {
      while (first <= last && same_cell(cells[first], shown[first])) ++first;
      while (last >= first && same_cell(cells[last], shown[last])) --last;
    }
    if (first <= last) draw_cells(place.top + row, first, cells + first, last - first + 1);
    std::copy_n(cells, columns, shown);
  }
  terminal.shown_valid = true;
  int cursor_row = view.cursor_row - place.first_row;
  int rows = place.rows;
  bool cursor_shown = view.cursor_column >= 1 && view.cursor_column <= columns && cursor_row >= 1 &&
                      cursor_row <= rows;
  if (cursor_shown) move(place.top + cursor_row - 1, view.cursor_column - 1);
  curs_set(cursor_shown ? 1 : 0);
  if (view.beep) beep();
  refresh();
}

void host_terminal_suspend() {
  if (terminal.curses == nullptr) return;
  endwin();
  std::fflush(stdout);
}

void host_terminal_resume() {
  if (terminal.curses == nullptr) return;
  // The child may have left the terminal to another process group (a shell with job
  // control): take it back without being stopped for it.
  if (terminal.input_fd >= 0 && isatty(terminal.input_fd)) {
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, &saved);
    tcsetpgrp(terminal.input_fd, getpgrp());
    sigaction(SIGTTOU, &saved, nullptr);
  }
  resized = 1;  // the size may have changed meanwhile, and every cell must be drawn again
  refresh();    // curses takes the terminal back in the mode it left
}

bool host_terminal_resized() {
  return resized != 0;
}

bool host_terminal_read(std::string& bytes) {
  if (!terminal.input_open) return false;
  for (;;) {
    struct pollfd ready = {terminal.input_fd, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return true;
    char buffer[512];
    ssize_t count = read(terminal.input_fd, buffer, sizeof buffer);
    if (count > 0) {
      bytes.append(buffer, static_cast<std::size_t>(count));
      if (static_cast<std::size_t>(count) < sizeof buffer) return true;
    } else if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
      return true;
    } else {
      terminal.input_open = false;  // end of input or the terminal hung up
      return false;
    }
  }
}

int host_terminal_input_fd() {
  return terminal.input_fd;
}
