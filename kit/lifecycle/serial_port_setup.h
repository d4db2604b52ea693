// Wires the serial port driver to the rest of the kit: its hooks into the console and the
// closing, and its port and switches from PCBoard's files.
#pragma once

// Registers the driver's hooks (also done by reset_kit_state, so tests have them).
void install_serial_port_hooks();
// Takes the port number, ignore-CTS, 7-bit input, the driver chosen by the door configuration
// file and the two speeds. REQUIRES: PCBoard's files read.
void configure_serial_port();
