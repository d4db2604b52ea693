// Closing and return to PCBoard: the caller's records written back, devices restored, exit 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace lintel {

struct ClosingState {
  bool event_ran = false;  // logoff_accounting handed the scheduled event to PCBoard
};

extern ClosingState closing_state;

// Hands the call back to PCBoard and ends the program with exit code 0.
[[noreturn]] void kit_close();

// The door's own logoff after a call that ended inside the door (not in LOCAL mode): the
// caller's day in USERS, the logoff screen, the caller log, the event and the sysop's request.
void logoff_accounting();
// "Minutes Used: " shown and logged, then the Off line and the asterisks logged.
void write_logoff_lines(std::int16_t minutes);
// An empty file (an existing one emptied) as a signal to PCBoard; a failure is not reported.
void create_empty_file(std::string_view name);

void reset_closing_state();

}  // namespace lintel
