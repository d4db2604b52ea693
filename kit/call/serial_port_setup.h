// Wires the serial port driver to the rest of the kit: its hooks into the console and the
// closing, and its port and switches from PCBoard's files.
#pragma once

#include <string_view>

// Shown and logged when a caller who is still on the line has read nothing for the stall
// bound (LTL_STALL_SECONDS, default 60): the call ends there.
constexpr std::string_view kOutputStalled = "Output Stalled, Caller Not Reading!";

// Registers the driver's hooks (also done by reset_kit_state, so tests have them).
void install_serial_port_hooks();
// Takes the port number, ignore-CTS, 7-bit input, the driver chosen by the door configuration
// file, the two speeds and the stall bound. REQUIRES: PCBoard's files read.
void configure_serial_port();
