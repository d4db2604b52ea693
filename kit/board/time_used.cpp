#include "kit/board/time_used.h"

#include <algorithm>

#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"
#include "kit/util/dates.h"
#include "kit/util/numbers.h"
#include "platform/time/clock.h"

namespace lintel {

TimeUsedState time_used_state;

void reset_time_used_state() {
  time_used_state = TimeUsedState{};
}

namespace {

constexpr std::int16_t kMinutesPerDay = 1440;
constexpr std::int16_t kNoEvent = 9999;
constexpr std::int64_t kMinuteMs = 60000;
// The time checks run on every line of a long display. So long as the coarse reading of the
// clock is this far before a moment, the moment has not come, and the precise reading, five
// times the cost, is not needed.
constexpr std::int64_t kCoarseClockMarginMs = 1000;

}  // namespace

ClockGlance glance_at_clock() {
  return ClockGlance{platform_monotonic_coarse_ms()};
}

namespace {

bool certainly_before(ClockGlance now, std::int64_t moment_ms) {
  return now.coarse_ms + kCoarseClockMarginMs < moment_ms;
}

TimeUsedState& started_state() {
  if (!time_used_state.started) start_time_used();
  return time_used_state;
}

bool is_minute_of_day(std::int16_t minute) {
  return minute >= 0 && minute < kMinutesPerDay;
}

// Minutes of the day counted on from the logon minute, so that a call past midnight keeps
// counting upwards.
std::int16_t after_logon(std::int16_t minute, std::int16_t logon) {
  if (minute < logon) minute = static_cast<std::int16_t>(minute + kMinutesPerDay);
  return minute;
}

// The day of the logon: the door's start, or the day before when the caller logged on before
// a midnight that came before the door started.
std::int32_t logon_day() {
  const TimeUsedState& s = started_state();
  return s.start_day - (logon_minute() > s.start_minute ? 1 : 0);
}

// The wall clock now, in minutes from the midnight that began the logon day. Its date is read
// too, so a clock set back before the logon minute counts as earlier, not as the next day.
std::int32_t wall_minute_since_logon_day() {
  return (day_number(today_number()) - logon_day()) * kMinutesPerDay + minutes_now();
}

// "HH:MM": a pair that is not a number counts as 0.
std::int16_t pair_value(const Text<7>& text, std::size_t first) {
  std::int16_t value = 0;
  for (std::size_t i = first; i <= first + 1; ++i) {
    std::uint8_t c = i <= text.size() ? text.at(i) : 0;
    if (c < '0' || c > '9') return 0;
    value = static_cast<std::int16_t>(value * 10 + (c - '0'));
  }
  return value;
}

}  // namespace

void start_time_used() {
  TimeUsedState& s = time_used_state;
  const std::int32_t now = millis_now();  // one reading, so minute and milliseconds agree
  s.started = true;
  s.start_ms = platform_monotonic_ms();
  s.start_day = day_number(today_number());
  s.start_minute = static_cast<std::uint16_t>(now / kMinuteMs);
  s.start_ms_into_minute = now % kMinuteMs;
  s.next_check_ms = 0;
  s.minutes_counted_until_ms = 0;
}

std::int16_t logon_minute() {
  const std::int16_t minute = pcboard_sys.block.logon_minutes.int16();
  if (is_minute_of_day(minute)) return minute;
  return static_cast<std::int16_t>(started_state().start_minute);
}

namespace {

// Counts the minutes since the start again once they may have gone up.
const TimeUsedState& counted_minutes(ClockGlance now = glance_at_clock()) {
  TimeUsedState& s = started_state();
  if (certainly_before(now, s.minutes_counted_until_ms)) return s;
  const std::int64_t now_ms = platform_monotonic_ms();
  const std::int64_t since_start_ms = s.start_ms_into_minute + (now_ms - s.start_ms);
  s.minutes_since_start = since_start_ms / kMinuteMs;
  s.minutes_counted_until_ms = now_ms + (kMinuteMs - since_start_ms % kMinuteMs);
  return s;
}

}  // namespace

// The minutes from the logon minute to the start, by the wall clock then, and the minutes
// since, by the monotonic clock.
std::int16_t minutes_used(ClockGlance now) {
  const TimeUsedState& s = counted_minutes(now);
  const std::int16_t logon = logon_minute();
  const std::int16_t start = after_logon(static_cast<std::int16_t>(s.start_minute), logon);
  return saturated_int16(static_cast<std::int32_t>(start - logon + s.minutes_since_start));
}

std::int64_t next_minute_of_time_used_ms() {
  return counted_minutes().minutes_counted_until_ms;
}

namespace {

// The caller's time but the conference bonus, in 32 bits.
std::int32_t minutes_left_without_bonus(ClockGlance now = glance_at_clock()) {
  const PcboardSysBlock& b = pcboard_sys.block;
  return std::int32_t{b.minutes_allowed.int16()} - minutes_used(now) + b.credit_minutes.int16() +
         b.time_adjustment.int16();
}

}  // namespace

// A 32-bit sum held to 16 bits: an allowance near the top plus the sysop's minutes must not
// wrap round into no time at all.
std::int16_t minutes_left(ClockGlance now) {
  std::int16_t left = saturated_int16(minutes_left_without_bonus(now) +
                                      pcboard_sys.block.conference_add_time.int16());
  pcboard_sys.block.minutes_left.set_int16(left);
  return left;
}

void set_minutes_left_by_bonus(std::int16_t minutes) {
  pcboard_sys.block.conference_add_time.set_int16(
      saturated_int16(minutes - minutes_left_without_bonus()));
}

std::int16_t minutes_to_event() {
  if (!board_config.event_set) return kNoEvent;
  const std::int16_t event =
      after_logon(static_cast<std::int16_t>(60 * pair_value(board_config.event_time, 1) +
                                            pair_value(board_config.event_time, 4)),
                  logon_minute());
  return saturated_int16(event - wall_minute_since_logon_day() - board_config.event_minutes_before);
}

bool time_check_due(ClockGlance now) {
  TimeUsedState& s = started_state();
  if (certainly_before(now, s.next_check_ms) || platform_monotonic_ms() < s.next_check_ms)
    return false;
  s.next_check_ms = next_minute_of_time_used_ms();
  return true;
}

std::int16_t call_minutes_today(std::int16_t call_minutes) {
  if (day_number(today_number()) <= logon_day()) return call_minutes;
  return std::min(call_minutes, static_cast<std::int16_t>(minutes_now() + 1));
}

}  // namespace lintel
