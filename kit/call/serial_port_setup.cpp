#include "kit/call/serial_port_setup.h"

#include <optional>
#include <string>

#include "kit/line/serial_port.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/board/call_info.h"
#include "kit/call/closing.h"
#include "kit/call/errors.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"
#include "platform/dos/environment.h"

namespace {

bool call_is_local() {
  return console.local;
}

void cancel_output() {
  console.line_counter = kLineCounterFlushed;
  console.type_ahead.clear();
  input.command_line.clear();
}

bool call_ended() {
  return input.call_ended;
}

void end_call() {
  input.call_ended = true;
}

bool closing_summary_written() {
  return closing_state.closing_marker;
}

void carrier_lost(std::string_view message) {
  if (call_info.mode_letter != '-' && call_info.mode_letter != 'N') return;
  newline();
  show_and_log(message, true);
}

void output_stalled() {
  if (!input.call_ended) {
    newline();
    show_and_log(kOutputStalled, true);
  }
  input.call_ended = true;
}

// Seconds from LTL_STALL_SECONDS (1 to 3600), else the driver's default.
std::int64_t stall_bound_ms() {
  std::optional<std::string> value = platform_getenv("LTL_STALL_SECONDS");
  if (!value) return kComStallBoundMs;
  std::int32_t seconds = 0;
  for (char c : *value) {
    if (c < '0' || c > '9' || seconds > 3600) return kComStallBoundMs;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds >= 1 && seconds <= 3600 ? seconds * 1000LL : kComStallBoundMs;
}

// The local screen keeps one line for the modem's answers until an empty text ends it.
Text<255> local_line;
void write_local(std::string_view text) {
  if (!text.empty()) {
    local_line += text;
    return;
  }
  write_local_line(local_line);
  local_line.clear();
}

void set_command_line(std::string_view text) {
  input.command_line = text;
  input.input_word.clear();
}

}  // namespace

void install_serial_port_hooks() {
  SerialPortHooks hooks;
  hooks.call_is_local = call_is_local;
  hooks.cancel_output = cancel_output;
  hooks.call_ended = call_ended;
  hooks.end_call = end_call;
  hooks.closing_summary_written = closing_summary_written;
  hooks.show_and_log = carrier_lost;
  hooks.output_stalled = output_stalled;
  hooks.write_local = write_local;
  hooks.set_command_line = set_command_line;
  set_serial_port_hooks(hooks);
}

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
