// The sysop's local screen: the console services the kit uses, the split into the caller
// window (rows 1 to R) and the status area (rows R + 1 and R + 2), and the output driver that
// shows the kit's local copy of the dialogue through the ANSI interpreter.
#pragma once

#include <cstdint>
#include <string_view>

namespace lintel {

constexpr std::uint8_t kNormalAttribute = 0x0F;   // bright white on black
constexpr std::uint8_t kInverseAttribute = 0x70;  // black on light grey
constexpr std::uint8_t kBlinkAttribute = 0xF0;    // blinking black on light grey

struct SysopScreenState {
  std::uint8_t status_row = 23;      // R, the last row of the caller window
  bool direct_video = true;          // false: output through the BIOS video services
  std::uint8_t saved_attribute = 0;  // put aside by con_save_attr
  bool local_position = false;       // an escape sequence placed the cursor (paging follows
                                     // the real row; line input and paging clear it)
  bool started = false;              // con_startup has run
};

extern SysopScreenState sysop_screen;

// Puts the record back to its start and gives the tests a fresh headless 25-row screen.
void reset_sysop_screen_state();

// Program start, before the kit starts: direct video from PCB and OVCRT, the interpreter's
// colours from the current attribute, R from the screen rows, the full window, and the
// output driver installed on the standard output (DOS handle 1). Safe to call twice.
void con_startup();

// Next key; an extended key arrives as 0, then its scan code on the next read.
std::uint8_t con_read_key();
bool con_key_pressed();

void con_window(int x1, int y1, int x2, int y2);
// Columns 1 to 80, rows 1 to R + 2.
void con_full_window();
// Columns 1 to 80, rows 1 to rows.
void con_caller_window(int rows);
// A column or row below 1 becomes 1; a position outside the window leaves the cursor.
void con_gotoxy(int column, int row);
int con_where_x();
int con_where_y();
void con_clear_screen();
void con_clear_eol();

void con_normal_colour();
void con_inverse_colour();
void con_blink_colour();
void con_save_attr();
void con_restore_attr();
// The console's current text attribute (the code @X00 takes it).
std::uint8_t con_text_attr();
void con_set_text_attr(std::uint8_t attr);

// The hardware cursor to column 1, row R + 3: one row below the screen.
void con_hide_cursor();
// Back to column n on the same row if the cursor is right of it, else blanks up to it.
void con_to_column(int n);

// The output driver: the bytes go through the ANSI interpreter to the console, and the host
// terminal is brought up to date at most every few milliseconds. This is the writer of DOS
// handles 1 and 2 (installed by con_startup); the kit's console output calls it for its
// local copy.
void con_write(std::string_view text);
// Brings the host terminal up to date (at most every few milliseconds).
void con_flush();

}  // namespace lintel
