// The caller's time as the board counts it: minutes used since the logon minute, minutes left,
// and the minutes to the board's scheduled event.
#pragma once

#include <cstdint>

namespace lintel {

// The time used is counted on the monotonic clock from the door's start, so a wall clock set
// during the call (daylight saving, the sysop) neither adds minutes nor takes them away. The
// wall clock is read at the start, for the minutes since the logon minute; the event and the
// date are the wall clock's, which is looked at again once a minute.
struct TimeUsedState {
  bool started = false;
  std::int64_t start_ms = 0;              // the monotonic clock at the start
  std::int32_t start_day = 0;             // the wall clock then: day_number of the date,
  std::uint16_t start_minute = 0;         // minute of the day
  std::int32_t start_ms_into_minute = 0;  // and milliseconds into that minute
  std::int64_t next_check_ms = 0;         // monotonic: when the time checks are next due
  // Whole minutes since the start, and the monotonic reading at which they next go up: until
  // then they are known without reading the precise clock.
  std::int64_t minutes_since_start = 0;
  std::int64_t minutes_counted_until_ms = 0;
};

extern TimeUsedState time_used_state;
void reset_time_used_state();

// Starts the count of the time used; start-up calls it once the logon minute is known. The
// first reading of the time used starts it if nothing did.
void start_time_used();

// A coarse reading of the monotonic clock, for the time checks of one pass over them. It tells
// whether a moment still a second or more away has come, and it holds only for the moment it
// was taken: a pass that may wait (for the line, say) takes another after the wait.
struct ClockGlance {
  std::int64_t coarse_ms = 0;
};
ClockGlance glance_at_clock();

// The logon minute of PCBOARD.SYS; one that is no minute of the day (a blank field) is taken
// as the door's start.
std::int16_t logon_minute();
// Minutes since the caller logged on (across midnight too).
std::int16_t minutes_used(ClockGlance now = glance_at_clock());
// The monotonic clock's reading at which the minutes used next go up: the time checks are
// due then, so a waiting door need not wake before.
std::int64_t next_minute_of_time_used_ms();
// The caller's time left, held to the 16-bit range; also stored in the minutes-left field of
// PCBOARD.SYS.
std::int16_t minutes_left(ClockGlance now = glance_at_clock());
// Sets the conference bonus so that the minutes left come to minutes (as far as the bonus's
// 16 bits reach): the event's cut.
void set_minutes_left_by_bonus(std::int16_t minutes);
// Minutes until the board's event must start (its lead time included); 9999 without an event.
std::int16_t minutes_to_event();

// Whether the time checks are due: once for each minute of the time used, so that a wall
// clock set forward or back is seen within a minute. Between those minutes the time left and
// the event's distance fall together, so looking then could only catch the two minute counts
// a moment apart (after a jump by part of a minute) and cut a minute too many. Cheap: it reads
// the monotonic clock coarsely but in the last second before the checks fall due.
bool time_check_due(ClockGlance now = glance_at_clock());

// The part of a call of call_minutes that belongs to today by the wall clock's date: all of
// it, or, when the call began on an earlier day, the minutes since midnight (never more than
// the call's own).
std::int16_t call_minutes_today(std::int16_t call_minutes);

}  // namespace lintel
