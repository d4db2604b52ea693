// The serial port driver's side in the kit: what its hooks do in the console, and its port and
// switches from PCBoard's files.
#pragma once

#include <string_view>

namespace lintel {

// Shown and logged when a caller who is still on the line has read nothing for the stall
// bound (LTL_STALL_SECONDS, default 60): the call ends there.
constexpr std::string_view kOutputStalled = "Output Stalled, Caller Not Reading!";

// What the driver's hooks do above it (wire_kit fills them in).
// Ctrl-K: the line counter to 9000, the local type-ahead and the command line emptied.
void cancel_line_output();
// "Carrier Lost ..." on a new line, shown and logged in the modes that show it.
void report_carrier_lost(std::string_view message);
// The caller read nothing for the stall bound: shown and logged once, and the call ends.
void end_call_output_stalled();
// The modem's answer becomes the command line; the input word is emptied.
void set_modem_command_line(std::string_view text);
// Takes the port number, ignore-CTS, 7-bit input, the driver chosen by the door configuration
// file, the two speeds and the stall bound. REQUIRES: PCBoard's files read.
void configure_serial_port();

}  // namespace lintel
