// The caller's time: minutes used and left, the board's scheduled event, the end of the call
// when the time is used up and the warnings before it.
#pragma once

#include <cstdint>

// The time used is counted on the monotonic clock from the door's start, so a wall clock set
// during the call (daylight saving, the sysop) neither adds minutes nor takes them away. The
// wall clock is read once, at the start, for the minutes since the logon minute.
struct TimeLimitsState {
  bool started = false;
  std::int64_t start_ms = 0;              // the monotonic clock at the start
  std::uint16_t start_minute = 0;         // the wall clock then: minute of the day
  std::int32_t start_ms_into_minute = 0;  // and milliseconds into that minute
  bool event_notice_pending = true;       // "Time limit reduced ..." is shown once per run
  std::int16_t last_warned_minutes = 99;
  bool time_check_busy = false;  // guards against re-entry through output and input
  bool credit_busy = false;
};

extern TimeLimitsState time_limits_state;
void reset_time_limits_state();

// Starts the count of the time used; start-up calls it once the logon minute is known. The
// first reading of the time used starts it if nothing did.
void start_time_used();

// Minutes since the caller logged on (across midnight too).
std::int16_t minutes_used();
// The caller's time left; also stored in the minutes-left field of PCBOARD.SYS.
std::int16_t minutes_left();
// Minutes until the board's event must start (its lead time included); 9999 without an event.
std::int16_t minutes_to_event();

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
