/*
 * Puts a thin console layer over the text screen and sends text output through the ANSI
 * interpreter. con_startup opens the screen, works out the status row from its height and installs
 * con_write as the standard output writer. con_full_window and con_hide_cursor take their rows
 * from that status row, so before startup they use its default of 23. Cursor, colour and clearing
 * calls go straight to the screen, past the interpreter.
 */
#include "kit/line/sysop_screen.h"

#include <optional>
#include <string>

#include "kit/line/ansi_interpreter.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/environment.h"
#include "platform/pc/host_line.h"
#include "platform/screen/text_screen.h"

namespace lintel {

SysopScreenState sysop_screen;

void reset_sysop_screen_state() {
  sysop_screen = SysopScreenState{};
  platform_screen_reset_for_test(kScreenDefaultRows);
}

namespace {

// PCB=/BIO (PCBoard's own switch) or any OVCRT asks for output through the BIOS.
bool bios_output_wanted() {
  std::optional<std::string> pcb = platform_getenv("PCB");
  // The search is case-sensitive and finds the switch anywhere in the value: /FOO/BIO matches,
  // /bio does not.
  if (pcb && pcb->find("/BIO") != std::string::npos) return true;
  return platform_getenv("OVCRT").has_value();
}

}  // namespace

void con_startup() {
  // A second call changes nothing, so a window or colour set since the first one stays.
  if (sysop_screen.started) return;
  sysop_screen.started = true;
  sysop_screen.direct_video = !bios_output_wanted();
  platform_screen_open(platform_line_on_stdio());
  platform_screen_set_direct_video(sysop_screen.direct_video);
  ansi_take_colours(platform_screen_text_attr());
  // The BIOS tells the rows of every text mode here, so the status area always sits on
  // the last two rows (also with BIOS output, where the old rule kept 23).
  sysop_screen.status_row = static_cast<std::uint8_t>(platform_screen_rows() - 2);
  // Needs the status row set just above: 50 rows give 48, and 48 + 2 is the full height again.
  con_full_window();
  platform_set_stdout_writer(con_write);
}

std::uint8_t con_read_key() {
  return platform_screen_read_key();
}
bool con_key_pressed() {
  return platform_screen_key_pressed();
}

void con_window(int x1, int y1, int x2, int y2) {
  platform_screen_window(x1, y1, x2, y2);
}
void con_full_window() {
  con_window(1, 1, kScreenColumns, sysop_screen.status_row + 2);
}
void con_caller_window(int rows) {
  con_window(1, 1, kScreenColumns, rows);
}

void con_gotoxy(int column, int row) {
  platform_screen_gotoxy(column < 1 ? 1 : column, row < 1 ? 1 : row);
}

int con_where_x() {
  return platform_screen_where_x();
}
int con_where_y() {
  return platform_screen_where_y();
}
void con_clear_screen() {
  platform_screen_clear_window();
}
void con_clear_eol() {
  platform_screen_clear_eol();
}

void con_normal_colour() {
  platform_screen_set_text_attr(kNormalAttribute);
}
void con_inverse_colour() {
  platform_screen_set_text_attr(kInverseAttribute);
}
void con_blink_colour() {
  platform_screen_set_text_attr(kBlinkAttribute);
}
void con_save_attr() {
  // There is one slot, so saves do not nest: a second save replaces the first.
  sysop_screen.saved_attribute = platform_screen_text_attr();
}
void con_restore_attr() {
  platform_screen_set_text_attr(sysop_screen.saved_attribute);
}
std::uint8_t con_text_attr() {
  return platform_screen_text_attr();
}
void con_set_text_attr(std::uint8_t attr) {
  platform_screen_set_text_attr(attr);
}

void con_hide_cursor() {
  // con_gotoxy would not do here, because this row lies outside the window and the cursor would
  // stay where it is.
  platform_screen_set_cursor(1, sysop_screen.status_row + 3);
}

void con_to_column(int n) {
  ScreenWindow window = platform_screen_window_bounds();
  int width = window.right - window.left + 1;
  if (n > width) n = width;  // blanks past the edge would wrap and never reach it
  if (n < 1) n = 1;
  int column = con_where_x();
  if (column > n) {
    con_gotoxy(n, con_where_y());
  } else if (column < n) {
    // The blanks overwrite what is there in the current attribute. From column 4 to 8 they fill
    // columns 4 to 7; column n itself is not written, so even the last column causes no wrap.
    platform_screen_write(std::string(n - column, ' '));
  }
}

void con_write(std::string_view text) {
  ansi_write(text);
  platform_screen_flush();
}
void con_flush() {
  platform_screen_flush();
}

}  // namespace lintel
