// What the caller's time does to the call: the board's event shortens it, the call ends when
// it is used up, the warnings before that, the time shown in prompts and the sysop's credit.
#pragma once

#include <cstdint>

#include "kit/board/time_used.h"

namespace lintel {

struct TimeLimitsState {
  bool event_notice_pending = true;  // "Time limit reduced ..." is shown once per run
  std::int16_t last_warned_minutes = 99;
  bool time_check_busy = false;  // guards against re-entry through output and input
  bool credit_busy = false;
};

extern TimeLimitsState time_limits_state;
void reset_time_limits_state();

// Shortens the caller's time to the event (the notice once per run). With report true: whether
// the event now bounds the call; with report false: whether the event's time has come.
bool check_event(bool report);

// Ends the call when the caller's time is used up (mode letters "-" and "N" only).
void check_time_limit();
// "(12 used, 48 left) " or "(48 left) " in front of a prompt.
void show_time_left(bool with_used);
// The sysop's time adjustment: whole minutes of seconds added to the credit; added time cannot
// reach past the event.
void add_credit_seconds(std::int32_t seconds);
// Warns the caller at 4, 3, 2, 1 and 0 minutes before an automatic disconnect.
void check_disconnect_warning();

}  // namespace lintel
