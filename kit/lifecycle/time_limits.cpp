#include "kit/lifecycle/time_limits.h"

#include "kit/lifecycle/pcboard_sys.h"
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

void add_credit_seconds(std::int32_t seconds) {
  TimeLimitsState& s = time_limits_state;
  if (s.credit_busy) return;
  s.credit_busy = true;
  auto minutes = static_cast<std::int16_t>(seconds / 60);
  Word16Field& credit = pcboard_sys.block.credit_minutes;
  credit.set_int16(static_cast<std::int16_t>(credit.int16() + minutes));
  // Added minutes are to be bounded by the next event here, once the event check exists.
  s.credit_busy = false;
}

// The limit itself is not enforced yet: no call ends for its time here.
void check_time_limit() {}

void check_disconnect_warning() {}
