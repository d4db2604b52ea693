#include "kit/board/time_limits.h"

#include "kit/board/pcboard_sys.h"
#include "kit/util/dates.h"
#include "platform/clock.h"

TimeLimitsState time_limits_state;

void reset_time_limits_state() {
  time_limits_state = TimeLimitsState{};
}

void start_time_used() {
  TimeLimitsState& s = time_limits_state;
  const std::int32_t now = millis_now();  // one reading, so minute and milliseconds agree
  s.started = true;
  s.start_ms = platform_monotonic_ms();
  s.start_minute = static_cast<std::uint16_t>(now / 60000);
  s.start_ms_into_minute = now % 60000;
}

// The minutes from the logon minute to the start, by the wall clock then, and the minutes
// since, by the monotonic clock.
std::int16_t minutes_used() {
  TimeLimitsState& s = time_limits_state;
  if (!s.started) start_time_used();
  std::int16_t logon = pcboard_sys.block.logon_minutes.int16();
  auto start = static_cast<std::int16_t>(s.start_minute);
  if (start < logon) start = static_cast<std::int16_t>(start + 1440);
  const std::int64_t since_start_ms =
      s.start_ms_into_minute + (platform_monotonic_ms() - s.start_ms);
  return static_cast<std::int16_t>(start - logon + since_start_ms / 60000);
}

std::int16_t minutes_left() {
  const PcboardSysBlock& b = pcboard_sys.block;
  std::int16_t left = static_cast<std::int16_t>(
      b.minutes_allowed.int16() - minutes_used() + b.conference_add_time.int16() +
      b.credit_minutes.int16() + b.time_adjustment.int16());
  pcboard_sys.block.minutes_left.set_int16(left);
  return left;
}

// The limit itself is not enforced yet: no call ends for its time here.
void check_time_limit() {}

void check_disconnect_warning() {}
