#include "kit/lifecycle/time_limits.h"

#include "kit/comm/sysop_keys.h"
#include "kit/console/input.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/lifecycle/call_info.h"
#include "kit/lifecycle/pcboard_dat.h"
#include "kit/lifecycle/pcboard_sys.h"
#include "kit/util/dates.h"
#include "platform/clock.h"

TimeLimitsState time_limits_state;

void reset_time_limits_state() {
  time_limits_state = TimeLimitsState{};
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

bool time_limit_enforced() {
  return call_info.mode_letter == '-' || call_info.mode_letter == 'N';
}

}  // namespace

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
  const std::int16_t start = after_logon(static_cast<std::int16_t>(s.start_minute));
  const std::int64_t since_start_ms =
      s.start_ms_into_minute + (platform_monotonic_ms() - s.start_ms);
  return static_cast<std::int16_t>(start - logon_minute() + since_start_ms / 60000);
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

bool check_event(bool report) {
  if (!board_config.event_set) return false;
  if (!board_config.event_keeps_time && minutes_left() > minutes_to_event()) {
    if (time_limits_state.event_notice_pending) {
      // $TIME$ still shows the minutes left before the cut.
      macro_slots.slot5 = static_cast<std::uint16_t>(minutes_to_event());
      display_line(
          "$WHITE$Time limit reduced from ($TIME$) because an event is scheduled in $5W$ "
          "minutes.");
      time_limits_state.event_notice_pending = false;
    }
    PcboardSysBlock& b = pcboard_sys.block;
    b.conference_add_time.set_int16(static_cast<std::int16_t>(
        b.conference_add_time.int16() + minutes_to_event() - b.minutes_left.int16()));
  }
  if (report) return minutes_left() >= minutes_to_event();
  return minutes_to_event() + board_config.event_minutes_before < 1;
}

void check_time_limit() {
  if (time_limits_state.time_check_busy) return;
  time_limits_state.time_check_busy = true;
  if (time_limit_enforced() && !sysop_keys.chat_active && minutes_left() <= 0 &&
      !input.call_ended) {
    input.call_ended = true;
    newline();
    show_and_log("Time Limit Exceeded!", true);
  }
  time_limits_state.time_check_busy = false;
}

void show_time_left(bool with_used) {
  if (with_used) {
    display("$YELLOW$($GREEN$@TIMEUSED@ used, $RED$@TIMELEFT@ left$YELLOW$) ");
  } else {
    display("$YELLOW$($RED$@TIMELEFT@ left$YELLOW$) ");
  }
}

void add_credit_seconds(std::int32_t seconds) {
  if (time_limits_state.credit_busy) return;
  time_limits_state.credit_busy = true;
  std::int16_t minutes = static_cast<std::int16_t>(seconds / 60);  // toward zero
  PcboardSysBlock& b = pcboard_sys.block;
  b.credit_minutes.set_int16(static_cast<std::int16_t>(b.credit_minutes.int16() + minutes));
  if (minutes > 0) check_event(true);
  time_limits_state.credit_busy = false;
}

void check_disconnect_warning() {
  std::int16_t left = minutes_left();
  if (left == time_limits_state.last_warned_minutes || call_info.mode_letter != '-') return;
  time_limits_state.last_warned_minutes = left;
  if (left >= 5) return;
  clear_line(0);  // the line copy already holds what is being typed
  macro_slots.slot5 = static_cast<std::uint16_t>(left < 0 ? 0 : left);
  display("$RED$Warning: Automatic disconnect in ($5W$) minute");
  send_line(left == 1 ? "! " : "s! ");
  beep();
  request_redraw();
}
