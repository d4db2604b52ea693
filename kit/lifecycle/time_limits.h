// The caller's time: minutes used and left, and the checks the key wait and
// the line editor run.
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
  bool credit_busy = false;               // add_credit_seconds runs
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

// The sysop gives (or takes) time: the whole minutes of seconds, truncated toward zero, go to
// the credit field of PCBOARD.SYS. (Added time is not yet cut back to a coming event: there
// is no event check so far.)
void add_credit_seconds(std::int32_t seconds);

// Ends the call when the caller's time is used up.
void check_time_limit();
// Warns the caller in the last minutes before an automatic disconnect.
void check_disconnect_warning();
