// The caller's time as the board counts it: minutes used since the logon minute, minutes left,
// and the minutes to the board's scheduled event.
#pragma once

#include <cstdint>

// The time used is counted on the monotonic clock from the door's start, so a wall clock set
// during the call (daylight saving, the sysop) neither adds minutes nor takes them away. The
// wall clock is read once, at the start, for the minutes since the logon minute.
struct TimeUsedState {
  bool started = false;
  std::int64_t start_ms = 0;              // the monotonic clock at the start
  std::uint16_t start_minute = 0;         // the wall clock then: minute of the day
  std::int32_t start_ms_into_minute = 0;  // and milliseconds into that minute
};

extern TimeUsedState time_used_state;
void reset_time_used_state();

// Starts the count of the time used; start-up calls it once the logon minute is known. The
// first reading of the time used starts it if nothing did.
void start_time_used();

// Minutes since the caller logged on (across midnight too).
std::int16_t minutes_used();
// The monotonic clock's reading at which the minutes used next go up: the time limit's checks
// are due then, so a waiting door need not wake before.
std::int64_t next_minute_of_time_used_ms();
// The caller's time left; also stored in the minutes-left field of PCBOARD.SYS.
std::int16_t minutes_left();
// Minutes until the board's event must start (its lead time included); 9999 without an event.
std::int16_t minutes_to_event();
