// Closing and return to PCBoard: the caller's records written back, devices restored, exit 0.
#pragma once

struct ClosingState {
  bool event_ran = false;       // logoff_accounting handed the scheduled event to PCBoard
  bool closing_marker = false;  // from here on the carrier watch reports no "Carrier Lost ..."
};

extern ClosingState closing_state;

// Hands the call back to PCBoard and ends the program with exit code 0.
[[noreturn]] void kit_close();

// The door's own logoff after a call that ended inside the door (not in LOCAL mode).
void logoff_accounting();

void reset_closing_state();
