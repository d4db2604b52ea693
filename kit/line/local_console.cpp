/*
 * Gives the program its local screen and keyboard by passing calls on to the platform console,
 * adding clamping, a saved attribute and the place of the status area. con_startup must run first:
 * it opens the console, derives the status row that the full window and the hidden cursor depend
 * on, and sends standard output to con_write. Text given to con_write passes through the ANSI
 * interpreter, while the colour and cursor functions act on the console directly.
 */
#include "kit/line/local_console.h"

#include <optional>
#include <string>

#include "kit/line/ansi_interpreter.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/environment.h"
#include "platform/pc/host_line.h"
#include "platform/screen/console.h"

LocalConsoleState local_console;

void reset_local_console_state() {
  local_console = LocalConsoleState{};
  platform_console_reset_for_test(kConsoleDefaultRows);
}

namespace {

// PCB=/BIO (PCBoard's own switch) or any OVCRT asks for output through the BIOS.
bool bios_output_wanted() {
  // The switch may stand anywhere in PCB, but OVCRT counts by being present, whatever its value.
  std::optional<std::string> pcb = platform_getenv("PCB");
  if (pcb && pcb->find("/BIO") != std::string::npos) return true;
  return platform_getenv("OVCRT").has_value();
}

}  // namespace

void con_startup() {
  if (local_console.started) return;
  local_console.started = true;
  local_console.direct_video = !bios_output_wanted();
  platform_console_open(platform_line_on_stdio());
  platform_console_set_direct_video(local_console.direct_video);
  // The interpreter builds attributes from its own kept colours, so it has to start from those
  // already on the console.
  ansi_take_colours(platform_console_text_attr());
  // The BIOS tells the rows of every text mode here, so the status area always sits on
  // the last two rows (also with BIOS output, where the old rule kept 23).
  local_console.status_row = static_cast<std::uint8_t>(platform_console_rows() - 2);
  // Needs the status row set above: 25 rows give 23, and adding 2 makes the window the full 25
  // rows again.
  con_full_window();
  platform_set_stdout_writer(con_write);
}

std::uint8_t con_read_key() {
  return platform_console_read_key();
}
bool con_key_pressed() {
  return platform_console_key_pressed();
}

void con_window(int x1, int y1, int x2, int y2) {
  platform_console_window(x1, y1, x2, y2);
}
void con_full_window() {
  con_window(1, 1, kConsoleColumns, local_console.status_row + 2);
}
void con_caller_window(int rows) {
  con_window(1, 1, kConsoleColumns, rows);
}

// Only the low side is clamped here: row 3 moved up by 9 gives -6 and becomes 1.
void con_gotoxy(int column, int row) {
  platform_console_gotoxy(column < 1 ? 1 : column, row < 1 ? 1 : row);
}

int con_where_x() {
  return platform_console_where_x();
}
int con_where_y() {
  return platform_console_where_y();
}
void con_clear_screen() {
  platform_console_clear_window();
}
void con_clear_eol() {
  platform_console_clear_eol();
}

void con_normal_colour() {
  platform_console_set_text_attr(kNormalAttribute);
}
void con_inverse_colour() {
  platform_console_set_text_attr(kInverseAttribute);
}
void con_blink_colour() {
  platform_console_set_text_attr(kBlinkAttribute);
}
// There is one slot, so a second save before the restore replaces the first.
void con_save_attr() {
  local_console.saved_attribute = platform_console_text_attr();
}
void con_restore_attr() {
  platform_console_set_text_attr(local_console.saved_attribute);
}
std::uint8_t con_text_attr() {
  return platform_console_text_attr();
}
// The interpreter's kept colours do not follow; a caller who wants later sequences to build on
// this attribute also calls ansi_take_colours.
void con_set_text_attr(std::uint8_t attr) {
  platform_console_set_text_attr(attr);
}

void con_hide_cursor() {
  platform_console_set_cursor(1, local_console.status_row + 3);
}

// Going left only moves the cursor, while going right writes blanks over what stood there. From
// column 75 of an 80-column window, n = 100 becomes 80 and five blanks are written.
void con_to_column(int n) {
  ConsoleWindow window = platform_console_window_bounds();
  int width = window.right - window.left + 1;
  if (n > width) n = width;  // blanks past the edge would wrap and never reach it
  if (n < 1) n = 1;
  int column = con_where_x();
  if (column > n) {
    con_gotoxy(n, con_where_y());
  } else if (column < n) {
    platform_console_write(std::string(n - column, ' '));
  }
}

void con_write(std::string_view text) {
  ansi_write(text);
  platform_console_flush();
}
void con_flush() {
  platform_console_flush();
}
