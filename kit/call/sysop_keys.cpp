#include "kit/call/sysop_keys.h"

#include <string>

#include "kit/board/call_state.h"
#include "kit/call/errors.h"
#include "kit/line/status_line.h"
#include "kit/line/sysop_screen.h"

#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"
#include "kit/board/pcboard_users.h"
#include "kit/call/dos_shell.h"
#include "kit/call/node_status.h"
#include "kit/call/startup.h"
#include "kit/call/sysop_chat.h"
#include "kit/call/time_limits.h"
#include "kit/console/debug_capture.h"
#include "kit/console/display_files.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/text_file.h"
#include "kit/util/heap_text.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/heap.h"
#include "platform/dos/runtime.h"

namespace lintel {

SysopKeysState sysop_keys;

void reset_sysop_keys_state() {
  sysop_keys = SysopKeysState{};
}

namespace {

// Scan codes of the local keyboard.
enum ScanCode : std::uint8_t {
  kAltI = 0x17,
  kAltP = 0x19,
  kAltF = 0x21,
  kAltX = 0x2D,
  kAltB = 0x30,
  kAltN = 0x31,
  kAltM = 0x32,
  kF2 = 0x3C,
  kF3 = 0x3D,
  kF4 = 0x3E,
  kF5 = 0x3F,
  kF7 = 0x41,
  kF8 = 0x42,
  kF9 = 0x43,
  kF10 = 0x44,
  kHome = 0x47,
  kCursorUp = 0x48,
  kPgUp = 0x49,
  kCursorDown = 0x50,
  kPgDn = 0x51,
  kShiftF1 = 0x54,
  kShiftF10 = 0x5D,
  kF11 = 0x85,
  kF12 = 0x86,
};

constexpr std::size_t kFunctionKeyTextLimit = 128;
constexpr std::uint16_t kFileNameLimit = 80;

void toggle_flag(FlagText& flag) {
  set_flag(flag, !flag_is_on(flag));
}

// A blank becomes the letter and any other character too, the letter itself a blank.
void toggle_sysop_request(char letter) {
  char& request = pcboard_sys.block.sysop_request;
  request = request == letter ? ' ' : letter;
}

void dump_caller() {
  show_and_log("Automatic Disconnect Completed!", false);
  display_file("LTLDUMP");
  call_state.call_ended = true;
}

void toggle_printer_echo() {
  output_state.printer_echo = !output_state.printer_echo;
  if (output_state.printer_echo) {
    // The printer takes plain text.
    output_state.graphics = false;
    pcboard_sys.block.graphics = 'N';
  }
}

void toggle_debug_capture() {
  if (debug_capture_is_open()) {
    close_debug_capture();
  } else {
    open_debug_capture();
  }
}

void take_less_time() {
  add_credit_seconds(pcboard_sys.block.minutes_left.int16() < 5 ? -60 : -300);
}

// The text replaces the type-ahead, so the next input reads it as typed.
void type_function_key_text(int n) {
  Text<255> text(heap_text_view(board_config.sysop_texts[n]));
  text += '\r';
  text.truncate(kFunctionKeyTextLimit);
  output_state.type_ahead = text;
}

std::uint8_t view_of(std::uint8_t scan_code) {
  switch (scan_code) {
    case kHome:
      return 1;
    case kPgUp:
      return 2;
    case kPgDn:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

StatusLineSwitches sysop_status_switches() {
  return StatusLineSwitches{output_state.printer_echo, debug_capture_is_open()};
}

void sysop_key_read() {
  sysop_key(con_read_key());
}

void sysop_key(std::uint8_t scan_code) {
  error_state.input_error_count = 0;
  switch (scan_code) {
    case kF2:
      lock_out();
      break;
    case kF3:
      toggle_flag(pcboard_sys.block.printer);
      break;
    case kF4:
      toggle_flag(pcboard_sys.block.page_bell);
      break;
    case kF5:
      shell_to_dos();
      break;
    case kF7:
      toggle_flag(pcboard_sys.block.caller_alarm);
      break;
    case kF8:
      dump_caller();
      break;
    case kF9:
      toggle_flag(pcboard_sys.block.display);
      break;
    case kF10:
      sysop_chat();
      request_redraw();
      break;
    case kCursorUp:
      add_credit_seconds(300);
      break;
    case kCursorDown:
      take_less_time();
      break;
    case kAltI:
      key_file_toggle();
      break;
    case kAltP:
      toggle_printer_echo();
      break;
    case kAltF:
      toggle_debug_capture();
      break;
    case kAltX:
      toggle_sysop_request('X');
      break;
    case kAltB:
      memory_report();
      break;
    case kAltN:
      toggle_sysop_request('N');
      break;
    case kAltM:
      node_status_list();
      request_redraw();
      break;
    // The first two texts also on F11 and F12, for terminals that cannot send Shift-F1 and
    // Shift-F2 (tmux on the Linux console reads them as F11 and F12).
    case kF11:
      type_function_key_text(0);
      break;
    case kF12:
      type_function_key_text(1);
      break;
    default:
      if (scan_code >= kShiftF1 && scan_code <= kShiftF10) {
        type_function_key_text(scan_code - kShiftF1);
      }
      break;
  }
  status_line(view_of(scan_code));
}

void lock_out() {
  if (call_state.local) return;
  user_record.security = 0;
  newline();
  show_and_log("Automatic Lock-Out completed!", true);
  call_state.call_ended = true;
}

void key_file_toggle() {
  if (input_state.key_file.mode != TextMode::closed) {
    text_close(input_state.key_file);
    return;
  }
  // The sysop's question: the caller neither answers it nor loses a half-typed answer to it.
  Text<255> name = sysop_prompt("Input from what file:", kFileNameLimit);
  request_redraw();  // the caller's prompt again below the question
  if (name.empty()) return;
  if (dos_exists(name)) {
    text_bind(input_state.key_file, name);
    text_reset(input_state.key_file);  // a file that cannot be opened stays closed
  }
}

void memory_report() {
  std::string report = "[A" + std::to_string(platform_dos_largest_paragraphs() * 16L);
  // No overlay loader: its buffer, retry area and load counts are all 0.
  report += "/B0/R0/T0/L0]";
  report += std::to_string(platform_stack_bytes_left());
  report += "/" + std::to_string(platform_heap_max_avail());
  con_write(report + "\r\n");
}

}  // namespace lintel
