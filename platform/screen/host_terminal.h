// The host terminal under the console: ncurses drawing of the virtual screen and the raw
// bytes of the keyboard. Only the console uses it.
#pragma once

#include <array>
#include <string>

#include "platform/screen/text_screen.h"

struct HostScreenView {
  const ScreenCell* cells = nullptr;  // rows * kScreenColumns cells, row by row
  int rows = 0;
  int fitted_rows = 0;  // rows at the foot that a narrow terminal shows fitted, not cut
  const bool* dirty_rows = nullptr;  // rows to draw again
  int cursor_column = 0;             // screen coordinates; 0 hides the cursor
  int cursor_row = 0;
  bool beep = false;
};

// Takes over the terminal on stdout (raw mode, no echo, no signal keys). False when it
// cannot; the console then stays headless. Until close, SIGHUP and SIGTERM (where they
// would end the program) restore the terminal first and then end it as they would have.
bool host_terminal_open(bool read_keys);
// From a signal handler that is about to end the program: the terminal's modes and
// full-screen state given back with async-signal-safe calls only. Does nothing when not open.
void host_terminal_restore_from_signal();
// Gives the terminal back as it was. Safe when not open.
void host_terminal_close();
// Lends the terminal to a child program: its modes and screen as they were before open.
void host_terminal_suspend();
// Takes it back after the child: raw mode again, the terminal's foreground, a full redraw.
void host_terminal_resume();
void host_terminal_draw(const HostScreenView& view);
// The terminal changed its size since the last draw: everything must be drawn again.
bool host_terminal_resized();
// Appends what the keyboard sent, without waiting. False once the keyboard is closed.
bool host_terminal_read(std::string& bytes);
// The keyboard's descriptor, or -1 without keyboard.
int host_terminal_input_fd();

// Where the screen sits on a terminal of `lines` rows: at its foot, so that the status area
// stays on the terminal's bottom rows. A shorter terminal shows the screen's bottom rows
// (the status area and the newest lines of the caller window, which scrolls at its foot).
struct HostPlacement {
  int first_row = 0;  // the screen's first row drawn (0-based)
  int top = 0;        // the terminal row (0-based) it is drawn on
  int rows = 0;       // screen rows drawn
};
HostPlacement host_placement(int screen_rows, int lines);

// One row for a terminal of `columns` < 80 columns: when its text (trailing blanks aside) is
// wider, every run of blanks becomes one blank, so that the right end (the time left, the
// activity code) still shows; what still does not fit is cut. The rest is blank in the
// attribute of the row's last cell, so a bar still spans the terminal.
std::array<ScreenCell, kScreenColumns> host_fitted_row(const ScreenCell* cells, int columns);
