#include "kit/board/time_used.h"

#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"
#include "kit/util/dates.h"
#include "platform/clock.h"

TimeUsedState time_used_state;

void reset_time_used_state() {
  time_used_state = TimeUsedState{};
}

namespace {

constexpr std::int16_t kMinutesPerDay = 1440;
constexpr std::int16_t kNoEvent = 9999;

std::int16_t logon_minute() {
  return pcboard_sys.block.logon_minutes.int16();
}

// Minutes of the day counted on from the logon minute, so that a call past midnight keeps
// counting upwards.
std::int16_t after_logon(std::int16_t minute) {
  if (minute < logon_minute()) minute = static_cast<std::int16_t>(minute + kMinutesPerDay);
  return minute;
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
  s.start_minute = static_cast<std::uint16_t>(now / 60000);
  s.start_ms_into_minute = now % 60000;
}

// The minutes from the logon minute to the start, by the wall clock then, and the minutes
// since, by the monotonic clock.
std::int16_t minutes_used() {
  TimeUsedState& s = time_used_state;
  if (!s.started) start_time_used();
  const std::int16_t start = after_logon(static_cast<std::int16_t>(s.start_minute));
  const std::int64_t since_start_ms =
      s.start_ms_into_minute + (platform_monotonic_ms() - s.start_ms);
  return static_cast<std::int16_t>(start - logon_minute() + since_start_ms / 60000);
}

std::int64_t next_minute_of_time_used_ms() {
  TimeUsedState& s = time_used_state;
  if (!s.started) start_time_used();
  const std::int64_t now = platform_monotonic_ms();
  const std::int64_t into_minute = (s.start_ms_into_minute + (now - s.start_ms)) % 60000;
  return now + (60000 - into_minute);
}

std::int16_t minutes_left() {
  const PcboardSysBlock& b = pcboard_sys.block;
  std::int16_t left = static_cast<std::int16_t>(
      b.minutes_allowed.int16() - minutes_used() + b.conference_add_time.int16() +
      b.credit_minutes.int16() + b.time_adjustment.int16());
  pcboard_sys.block.minutes_left.set_int16(left);
  return left;
}

std::int16_t minutes_to_event() {
  if (!board_config.event_set) return kNoEvent;
  std::int16_t event = after_logon(static_cast<std::int16_t>(
      60 * pair_value(board_config.event_time, 1) + pair_value(board_config.event_time, 4)));
  std::int16_t now = static_cast<std::int16_t>(
      after_logon(static_cast<std::int16_t>(minutes_now())) + board_config.event_minutes_before);
  return static_cast<std::int16_t>(event - now);
}
