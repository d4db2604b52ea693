// The run-time library's text-window console on a virtual PC text screen, mirrored to the
// host terminal.
//
// Contract:
// - The screen has 80 columns and 25 rows; LTL_ROWS=43 or LTL_ROWS=50 gives a taller one (any
//   other value keeps 25); LTL_MONO=1 makes it a monochrome screen (video mode 7). Each cell holds
//   a CP437 character and a PC attribute (background in bits 4-6, foreground in bits 0-3, blink in
//   bit 7).
// - Screen coordinates are 1-based. The window is given in screen coordinates; the cursor,
//   gotoxy and wherex/wherey are relative to the window (1,1 is its top left corner).
// - window() ignores a rectangle that is empty or leaves the screen; a valid one becomes the
//   window and the cursor goes to its top left corner. gotoxy() ignores a position outside
//   the window (it does not clamp).
// - write() puts each byte at the cursor in the current text attribute and moves right,
//   wrapping to the next row after the window's last column and scrolling the window up by
//   one row (the new row blank in the current attribute) after its last row. As on the DOS
//   console: CR goes to column 1, LF one row down (scrolling at the bottom), BS one column
//   left (not past column 1, nothing erased), BEL sounds the beep, TAB writes blanks up to the
//   next column 1 + 8k. Every other byte, 00h-1Fh included, is shown as its CP437 glyph.
// - read_key() gives one byte per call: an ASCII key as its code, an extended key (function,
//   Alt and cursor keys) as 0 followed by its scan code on the next call. It waits, giving up
//   the time slice, until a key comes; when none can come (headless, the host keyboard
//   closed) and none is queued it returns 255 at once.
// - The console never fails: nothing here returns an error.
// - Host: when the host's stdout is a terminal (and LTL_HEADLESS is unset, empty or 0),
//   open() takes it over with ncurses in raw mode (no echo, no signals from Ctrl-C or Ctrl-Z)
//   and the keys come from stdin. Drawing happens in flush() (at most every few
//   milliseconds), in draw() and just before every time-slice wait; never per character.
//   Headless (stdout not a terminal, LTL_HEADLESS=1, or a LTL_COMn line on fd:0/fd:1):
//   nothing is drawn and no key is read from stdin, but the virtual screen works the same.
// - close() restores the terminal and, if LTL_SCREEN_DUMP names a file, writes the final
//   screen there (format below). It runs by itself at the program's end (atexit, so after
//   the exit-procedure chain); calling it again does nothing. A hang-up or termination
//   signal (SIGHUP, SIGTERM) gives the terminal back before the program dies of it, unless
//   platform/host_signals.h catches them for the program to end the call itself.
// - When the host keyboard reaches end of input or fails (the terminal closed or hung up),
//   the console lets the terminal go and runs headless; platform_screen_host_lost() tells.
//
// Screen dump format (UTF-8 text, lines ending in LF):
//   line 1:            "screen COLUMNSxROWS cursor COLUMN,ROW attr HH" (cursor in screen
//                      coordinates, HH the current text attribute in hex)
//   next ROWS lines:   the characters of each row, 80 per line, CP437 mapped to Unicode
//   next ROWS lines:   the attributes of each row, two upper-case hex digits per cell
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kScreenColumns = 80;
constexpr int kScreenDefaultRows = 25;
constexpr int kScreenMaxRows = 50;
constexpr std::uint8_t kScreenNoKey = 255;

struct ScreenCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
};

// The window in screen coordinates, corners included.
struct ScreenWindow {
  int left = 1;
  int top = 1;
  int right = kScreenColumns;
  int bottom = kScreenDefaultRows;
};

// Takes over the host terminal unless headless; safe to call twice. caller_on_stdio: a caller's
// line is on stdin or stdout (platform_line_on_stdio, known to the virtual PC above the
// screen), which makes the console headless.
void platform_screen_open(bool caller_on_stdio);
// Restores the terminal and writes the screen dump; safe to call twice.
void platform_screen_close();
bool platform_screen_headless();
// The host terminal went away under the program (end of input, EIO or a hang-up on the
// keyboard): it was given up and the console is headless from then on. Between waits the
// keyboard is looked at once a millisecond at most, as for keys, so a hang-up shows within one.
bool platform_screen_host_lost();

// Rows of the screen: 25, 43 or 50 (the BIOS video rows).
int platform_screen_rows();
// Video memory or BIOS output: both write the same virtual screen here.
void platform_screen_set_direct_video(bool direct);

void platform_screen_window(int x1, int y1, int x2, int y2);
ScreenWindow platform_screen_window_bounds();
void platform_screen_gotoxy(int x, int y);
int platform_screen_where_x();
int platform_screen_where_y();
// Clears the window in the current attribute and homes the cursor.
void platform_screen_clear_window();
// Clears from the cursor to the window's right edge; the cursor stays.
void platform_screen_clear_eol();
std::uint8_t platform_screen_text_attr();
void platform_screen_set_text_attr(std::uint8_t attr);
void platform_screen_write(std::string_view bytes);
// For a writer that interprets escape sequences itself: as write() of the bytes before the
// first ESC (1Bh), all of them when there is none; nothing at all when the bytes begin with
// ESC. Returns how many bytes it wrote, so the ESC is at that place.
std::size_t platform_screen_write_to_escape(std::string_view bytes);

bool platform_screen_key_pressed();
std::uint8_t platform_screen_read_key();
void platform_screen_beep();

// BIOS INT 10h AH=02h (page 0): the hardware cursor at a screen position; a row below the
// screen hides it. The next console operation brings it back to the window cursor.
void platform_screen_set_cursor(int column, int row);

// The BIOS video mode: 3 (colour text), or 7 (monochrome) with LTL_MONO=1.
constexpr int kColourVideoMode = 3;
constexpr int kMonochromeVideoMode = 7;
int platform_screen_video_mode();

// A child program (the sysop's shell) borrows the host terminal. Lend: the screen is drawn,
// the console stops drawing and reading keys, the terminal is given back as it was before
// the door, and the rows of the window down to the cursor are written on it as plain text,
// so the sysop's last words from the door stand above the child's output. False (and nothing
// done) without a host terminal. Take back: raw mode and the whole screen drawn again.
bool platform_screen_lend_terminal();
void platform_screen_take_terminal_back();

// The host terminal's size: a taller one shows the screen at its foot, a shorter one the
// screen's bottom rows. On one narrower than 80 columns the other rows are cut at its right
// edge, while the given number of rows at the screen's foot (a status area) are fitted: when
// their text is wider, each run of blanks is shown as one blank before the rest is cut.
void platform_screen_set_fitted_rows(int rows);

// Draws the screen once what changed has waited a few milliseconds undrawn: output that
// streams is drawn as it goes, while the answer to a key waits for the wait that follows it.
void platform_screen_flush();
// Draws the screen now if something changed.
void platform_screen_draw();

// For tests: a fresh, blank, headless screen of the given rows (25, 43 or 50), window the
// whole screen, attribute 07h, cursor 1,1, no keys queued. The host terminal is left alone
// from then on.
void platform_screen_reset_for_test(int rows = kScreenDefaultRows);
// The video mode the tests want (3 or 7); reset_for_test puts back 3.
void platform_screen_set_video_mode_for_test(int mode);
// Queues PC key bytes (an extended key as 0 and its scan code) as if typed.
void platform_screen_push_keys(std::string_view keys);
// Queues bytes as the host terminal would send them; they go through the key decoder.
void platform_screen_push_host_input(std::string_view bytes);
// The cell at a screen position (a position off the screen gives a blank 07h cell).
ScreenCell platform_screen_cell(int column, int row);
// The CP437 characters of one screen row, 80 bytes.
std::string platform_screen_row_text(int row);
// The screen in the dump format above.
std::string platform_screen_dump();
