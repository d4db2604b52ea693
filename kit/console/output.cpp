#include "kit/console/output.h"

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"
#include "kit/console/colours.h"
#include "kit/console/debug_capture.h"
#include "kit/console/input.h"
#include "kit/console/key_wait_duties.h"
#include "kit/console/macros.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/fatal_error.h"
#include "kit/files/text_file.h"
#include "kit/files/trace_output.h"
#include "kit/line/serial_port.h"
#include "kit/line/sysop_screen.h"
#include "kit/util/heap_text.h"
#include "kit/util/numbers.h"
#include "kit/util/strings.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/printer.h"

namespace lintel {

OutputState output_state;

void reset_output_state() {
  output_state = OutputState{};
}

namespace {

// The local copy goes to the program's standard output, which the local
// console shows; the write is complete or nothing more can be shown.
void write_local_screen(const Text<255>& t) {
  if (file_write(1, t.bytes, t.size()) != static_cast<std::int32_t>(t.size())) {
    fatal_error("Error writing the local screen");
  }
}

// Appends one line to the caller log. A log that cannot be opened is skipped. One that takes
// the line only in part (a full disk) is cut back to its whole lines, so the fixed-size lines
// behind it stay in step, and is not tried again; the call goes on, since ending it here would
// leave the caller's records unwritten for the sake of a log line.
void append_caller_log(const Text<255>& s) {
  if (output_state.caller_log_failed) return;
  std::string_view name = heap_text_view(call_info.caller_log_path);
  if (name.empty()) return;
  TextFile log;
  text_bind(log, name);
  if (text_append(log) != kTextIoOk) return;
  std::int32_t line_start = file_seek(log.handle, 0, kDosSeekFromCurrent);
  text_write_line(log, pad_text(Text<80>(s), 62));
  dos_file_layer_state.short_write = false;
  text_flush(log);
  if (dos_file_layer_state.short_write) {
    output_state.caller_log_failed = true;
    if (line_start >= 0 && file_seek(log.handle, line_start, kDosSeekFromStart) >= 0) {
      file_write(log.handle, nullptr, 0);  // a write of 0 bytes cuts the file here
    }
    trace_line(" Caller log full: its lines are not written from here on");
  }
  text_close(log);
}

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kCtrlK = 11;

}  // namespace

void poll_local_keyboard() {
  // A full type-ahead leaves the keys on the keyboard, to be read in their turn: output that
  // takes longer than the typing (a word wrap, a redrawn row) must not lose a key.
  if (output_state.type_ahead.full() || !con_key_pressed()) return;
  std::uint8_t key = con_read_key();
  if (key == 0 && output_state.sysop_keys_enabled) {
    run_sysop_key_duty();
  } else if (key == kCtrlK) {
    com_cancel_output();
  } else if (key != kKeyCallEnded) {
    output_state.type_ahead.push_back(key);
  }
}

namespace {

// Shows where the cancelled output stopped; at 2000 the inner call skips this.
void mark_cancelled_output() {
  if (!output_state.line_counter.cancelled()) return;
  output_state.line_counter = kLineCounterRedraw;
  display_line("^K");
}

// The text to the caller, the capture, the printer and the local screen, once the cancel mark
// and the local keyboard were seen to. A text that ends the line leaves the current line copy
// to the line end's bookkeeping.
void deliver_text(Text<255>& t, bool ends_line = false) {
  if (t.empty()) return;
  if (!call_state.local) com_send(t);
  write_debug_capture(t);
  if (output_state.printer_echo) print_text(t);
  // With the caller alarm off the bell still reaches the caller, not the sysop.
  if (t.first() == kBell && pcboard_sys.block.caller_alarm.bytes[0] == ' ') t.erase(0, 1);
  if (t.empty()) return;
  if (!ends_line) {
    if (t.first() == 13) {
      output_state.current_line.clear();
    } else {
      output_state.current_line += t;
    }
  }
  if (flag_is_on(pcboard_sys.block.display)) write_local_screen(t);
}

// The line end's bookkeeping: the current line copy holds the line feed alone, as after a
// carriage return and a line feed sent apart, and the line is counted.
void end_output_line() {
  output_state.current_line = "\n";
  // A count of lines never walks into the stopped range by itself: with paging off nothing
  // resets it, and 1000 would silently stop a long display after 999 lines.
  if (output_state.line_counter != kLineCounterStopped - 1) ++output_state.line_counter;
}

}  // namespace

void send_text(std::string_view s) {
  Text<255> t(s);
  mark_cancelled_output();
  poll_local_keyboard();
  deliver_text(t);
}

void send_char(std::uint8_t ch) {
  char c = static_cast<char>(ch);
  send_text(std::string_view(&c, 1));
}

void newline() {
  com_wait_room();
  check_carrier();
  // One text for both: the same bytes for a third of the work.
  send_text("\r\n");
  end_output_line();
}

void send_line(std::string_view s) {
  Text<255> t(s);
  send_and_clear_line(t);
}

void send_and_clear_line(Text<255>& t) {
  // A text that a send would change (cut, a bell kept off the local screen) or that the
  // printer takes in lines of its own goes apart from its line end, as does an empty one.
  if (t.empty() || t.size() > Text<255>::capacity - 2 || t.first() == kBell ||
      output_state.printer_echo) {
    send_text(t);
    t.clear();
    newline();
    return;
  }
  mark_cancelled_output();
  poll_local_keyboard();
  if (output_state.line_counter.cancelled()) {
    // A Ctrl-K read just now: its mark follows this line, as with the two sent apart.
    deliver_text(t);
    t.clear();
    newline();
    return;
  }
  // The text and its line end in one send: the same bytes in the same order for half the
  // work. The wait for room and the carrier watch follow the line rather than split it.
  t += '\r';
  t += '\n';
  deliver_text(t, true);
  t.clear();
  end_output_line();
  com_wait_room();
  check_carrier();
}

void display(std::string_view s) {
  Text<255> t(s);
  expand_macros(t);
  send_text(t);
}

void display_line(std::string_view s) {
  display(s);
  newline();
}

void beep() {
  send_char(kBell);
}

void spaces(std::uint8_t n) {
  if (n == 0) return;
  Text<255> blanks;
  for (std::uint8_t i = 0; i < n; ++i) blanks.append(' ');
  send_text(blanks);
}

void clear_line(std::uint16_t n) {
  if (output_state.printer_echo) print_text("\n");
  std::size_t typed = output_state.current_line.size();
  if (output_state.graphics) {
    send_text("\r\x1b[K");
  } else {
    send_char(13);
    spaces(static_cast<std::uint8_t>(n + typed));
    send_char(13);
  }
  colour_default();
}

void position_cursor(std::uint8_t col, std::uint8_t row) {
  send_text("\x1b[" + int_text(row) + ";" + int_text(col) + "f");
}

void enter_full_screen(std::uint8_t end_row) {
  output_state.full_screen_end_row = end_row;
}

void leave_full_screen() {
  if (output_state.full_screen_end_row == 0) return;
  position_cursor(1, output_state.full_screen_end_row);
  output_state.full_screen_end_row = 0;
}

void clear_screen() {
  send_text("\x1b[2J");
}

void clear_to_eol() {
  send_text("\x1b[K");
}

void colour_default() {
  send_text(colour_of_number(0));
}

void print_text(std::string_view s) {
  if (board_config.printer_number == 0) return;
  Text<128> t(s);
  PrinterResult result = platform_print_text(board_config.printer_number - 1, t);
  if (result.status & kPrinterTimeOut) {
    // A printer that is off ends the echo quietly; nothing tries it again.
    set_flag(pcboard_sys.block.printer, false);
    output_state.printer_echo = false;
  }
}

void log_line(std::string_view s) {
  Text<255> t(s);
  expand_macros(t);
  if (flag_is_on(pcboard_sys.block.printer)) print_text(t + "\r\n");
  append_caller_log(t);
}

void show_and_log(std::string_view s, bool show) {
  leave_full_screen();
  Text<128> t(s);
  if (show) display_line("$WHITE$" + t);
  log_line("      " + t);
}

}  // namespace lintel
