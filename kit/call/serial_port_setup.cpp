/*
 * Supplies what the serial port driver does in the console when something happens on the line, and
 * the settings it runs with. The hook functions change the shared output, input and call state,
 * while configure_serial_port copies the board's and the caller's values into serial_port.
 */
#include "kit/call/serial_port_setup.h"

#include <optional>
#include <string>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"
#include "kit/call/closing.h"
#include "kit/call/errors.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/line/serial_port.h"
#include "platform/dos/environment.h"

namespace lintel {

void cancel_line_output() {
  output_state.line_counter = kLineCounterFlushed;
  output_state.type_ahead.clear();
  input_state.command_line.clear();
}

void report_carrier_lost(std::string_view message) {
  if (call_info.mode_letter != '-' && call_info.mode_letter != 'N') return;
  newline();
  show_and_log(message, true);
}

void end_call_output_stalled() {
  // An ending already recorded for another reason also keeps the message away.
  if (!call_state.call_ended) {
    newline();
    show_and_log(kOutputStalled, true);
  }
  call_state.call_ended = true;
}

void set_modem_command_line(std::string_view text) {
  input_state.command_line = text;
  input_state.input_word.clear();
}

namespace {

// Seconds from LTL_STALL_SECONDS (1 to 3600), else the driver's default.
std::int64_t stall_bound_ms() {
  std::optional<std::string> value = platform_getenv("LTL_STALL_SECONDS");
  if (!value) return kComStallBoundMs;
  std::int32_t seconds = 0;
  for (char c : *value) {
    // Testing the size before each further digit keeps the number small: at most 3600 * 10 + 9 =
    // 36009, which the next digit or the last test turns away.
    if (c < '0' || c > '9' || seconds > 3600) return kComStallBoundMs;
    seconds = seconds * 10 + (c - '0');
  }
  // An empty value leaves 0 and gets the default; 120 becomes 120000 ms.
  return seconds >= 1 && seconds <= 3600 ? seconds * 1000LL : kComStallBoundMs;
}

}  // namespace

void configure_serial_port() {
  serial_port.port_number = board_config.com_port;
  serial_port.ignore_cts = board_config.ignore_cts;
  serial_port.seven_bit_input = call_info.seven_bit_input;
  serial_port.driver = call_info.serial_driver == SerialDriver::kInterrupt ? ComDriver::kInterrupt
                                                                           : ComDriver::kBios;
  serial_port.opening_speed = pcboard_sys.block.port_speed.raw();
  serial_port.connect_speed = pcboard_sys.block.connect_speed.raw();
  serial_port.stall_bound_ms = stall_bound_ms();
}

}  // namespace lintel
