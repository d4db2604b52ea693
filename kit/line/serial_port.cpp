#include "kit/line/serial_port.h"

#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/board/call_info.h"
#include "kit/call/closing.h"
#include "kit/util/dates.h"

// Without a serial port (port number 0) nothing is sent or received and there
// is no carrier; a local call never asks for one.

SerialPortState serial_port;

void reset_serial_port_state() {
  serial_port = SerialPortState{};
}

void com_open() {}

void com_close() {}

void com_hangup() {}

void modem_off_hook() {}

void com_send(std::string_view) {
  serial_port.pause_character = kPauseXoff;
}

bool com_char_ready() {
  return false;
}

std::uint8_t com_get_char() {
  return kComNoChar;
}

bool com_carrier() {
  return serial_port.carrier_present;
}

void com_flush() {}

void com_wait_room() {}

void com_cancel_output() {
  console.line_counter = kLineCounterFlushed;
  console.type_ahead.clear();
  input.command_line.clear();
}

void check_carrier() {
  if (serial_port.carrier_watch_busy) return;
  serial_port.carrier_watch_busy = true;
  if (!console.local && !com_carrier()) {
    if (!input.call_ended && !closing_state.closing_marker) {
      // A carrier that comes back within the second still ends the call, silently.
      delay_ms(1000);
      if (!com_carrier() && (call_info.mode_letter == '-' || call_info.mode_letter == 'N')) {
        newline();
        show_and_log("Carrier Lost ...", true);
      }
    }
    input.call_ended = true;
  }
  serial_port.carrier_watch_busy = false;
}
