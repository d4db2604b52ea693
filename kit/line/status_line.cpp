#include "kit/line/status_line.h"

#include "kit/line/local_console.h"
#include "kit/line/serial_port.h"
#include "platform/console.h"

StatusLineState status_line_state;

void reset_status_line_state() {
  status_line_state = StatusLineState{};
}

void status_init() {
  int status_row = local_console.status_row;
  // Text on the bottom rows scrolls up out of what becomes the status area.
  if (con_where_y() > status_row) platform_console_write("\r\n\r\n");
  con_caller_window(status_row);
  con_gotoxy(1, status_row);
  status_line(0);
}

void status_line(std::uint8_t mode) {
  con_save_attr();
  check_carrier();
  int status_row = local_console.status_row;
  int column = con_where_x();
  int row = con_where_y();
  if (row > status_row) row = status_row;
  // Drawing the two status rows comes later; the caller window and the cursor are put
  // back as they were.
  con_caller_window(status_row);
  con_gotoxy(column, row);
  status_line_state.last_mode = mode;
  con_restore_attr();
}

void status_remove() {
  int status_row = local_console.status_row;
  con_full_window();
  con_gotoxy(1, status_row + 2);
  con_clear_eol();
  con_gotoxy(1, status_row + 1);
  con_clear_eol();
  con_gotoxy(1, status_row);
}
