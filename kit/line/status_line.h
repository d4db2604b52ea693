// The two-line status area below the caller window: who is on line, the switches of the call,
// and which sysop keys exist, in four views (normal, key help, conference areas, caller
// details).
#pragma once

#include <cstdint>

namespace lintel {

struct StatusLineState {
  std::uint8_t last_mode = 0;     // mode of the last status_line call
  std::uint16_t area_offset = 0;  // first conference shown by mode 2
};

extern StatusLineState status_line_state;

void reset_status_line_state();

// What the status line shows of the parts above it: two switches of the console output. The
// sysop's keys register their source at start-up; it must be filled in.
struct StatusLineSwitches {
  bool printer_echo = false;
  bool debug_capture_open = false;
};
using StatusLineSwitchesSource = StatusLineSwitches (*)();
void set_status_line_source(StatusLineSwitchesSource source);
bool status_line_source_filled();

// The activity code the status line shows (call_state.activity_code): a new one redraws the
// normal view.
void select_activity(char code);

// Kit start-up, after the serial port is opened: scrolls the bottom rows out of the status
// area if the cursor is there, sets the caller window and draws mode 0.
void status_init();
// Mode 0 normal, 1 key help, 2 conference areas, 3 caller details. With the display field of
// PCBOARD.SYS off it clears the screen and hides the cursor instead. The caller window, the
// cursor and the attribute are as before afterwards.
void status_line(std::uint8_t mode);
// Closing of a LOCAL call: clears the status area and leaves the cursor at column 1, row R.
void status_remove();

}  // namespace lintel
