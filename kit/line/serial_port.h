// The serial port driver's operations as the console uses them. Only the
// no-port form is here so far: a local call sends and receives nothing.
#pragma once

#include <cstdint>
#include <string_view>

constexpr std::uint8_t kPauseXoff = 0x13;  // Ctrl-S: a received one pauses output
constexpr std::uint8_t kPauseNone = 0xFF;  // set while a key is awaited
constexpr std::uint8_t kComNoChar = 0xE3;  // com_get_char's answer without carrier

struct SerialPortState {
  std::uint16_t port_number = 0;  // 0 = no serial port; 1 to 8 = COM1 to COM8
  std::uint8_t pause_character = kPauseXoff;
  bool carrier_watch_busy = false;
  // No driver yet: a remote call runs without a line and the far end counts as present.
  // Tests clear it to play a caller who hangs up.
  bool carrier_present = true;
};

extern SerialPortState serial_port;

void reset_serial_port_state();

void com_open();
void com_close();
// Drops the line: the modem hangs up the call.
void com_hangup();
// Takes the modem off-hook (PCBOARD.DAT's off-hook command), so no caller gets through.
void modem_off_hook();
// Queues s for the remote caller (sets the pause character back to Ctrl-S).
void com_send(std::string_view s);
bool com_char_ready();
std::uint8_t com_get_char();
bool com_carrier();
// Waits until the transmit queue is empty.
void com_flush();
// Waits until at most 2400 bytes are queued for the transmitter.
void com_wait_room();
// Ctrl-K: empties both serial queues, the local type-ahead and the command
// line and sets the line counter to 9000.
void com_cancel_output();
// The carrier watch: a remote caller without carrier ends the call.
void check_carrier();
