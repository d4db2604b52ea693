#include "kit/call/time_limits.h"

#include <algorithm>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"
#include "kit/board/time_used.h"
#include "kit/call/sysop_keys.h"
#include "kit/console/input.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/util/numbers.h"

namespace lintel {

TimeLimitsState time_limits_state;

void reset_time_limits_state() {
  time_limits_state = TimeLimitsState{};
}

namespace {

bool time_limit_enforced() {
  return call_info.mode_letter == '-' || call_info.mode_letter == 'N';
}

// The event comes before the caller's time runs out, and the board may shorten it.
bool event_cuts_the_time() {
  return board_config.event_set && !board_config.event_keeps_time &&
         minutes_left() > minutes_to_event();
}

// Once a minute, and so soon after the wall clock was set, the event is looked at again: the
// hand-over to it goes by the wall clock the board runs on. A notice in the middle of a prompt
// begins on a line of its own.
void recheck_the_event() {
  if (time_limits_state.event_notice_pending && event_cuts_the_time()) newline();
  check_event(true);
}

}  // namespace

bool check_event(bool report) {
  if (!board_config.event_set) return false;
  if (event_cuts_the_time()) {
    // An event inside its lead time, or just past, is due now: no minutes, not a wrapped count.
    const std::int16_t to_event = std::max<std::int16_t>(minutes_to_event(), 0);
    if (time_limits_state.event_notice_pending) {
      // $TIME$ still shows the minutes left before the cut.
      macro_slots.slot5 = static_cast<std::uint16_t>(to_event);
      display_line(
          "$WHITE$Time limit reduced from ($TIME$) because an event is scheduled in $5W$ "
          "minutes.");
      time_limits_state.event_notice_pending = false;
    }
    set_minutes_left_by_bonus(minutes_to_event());
  }
  if (report) return minutes_left() >= minutes_to_event();
  return minutes_to_event() + board_config.event_minutes_before < 1;
}

void check_time_limit() {
  if (time_limits_state.time_check_busy) return;
  time_limits_state.time_check_busy = true;
  // Not while the sysop chats, where the notice would break in; a check that fell due in the
  // chat runs on the first pass after it.
  // One reading of the clock serves the pass; the event's notice may wait for the line, so
  // after it the clock is read again.
  ClockGlance now = glance_at_clock();
  if (!call_state.chat_active && time_check_due(now)) {
    recheck_the_event();
    now = glance_at_clock();
  }
  if (time_limit_enforced() && !call_state.chat_active && minutes_left(now) <= 0 &&
      !call_state.call_ended) {
    call_state.call_ended = true;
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
  b.credit_minutes.set_int16(saturated_int16(std::int32_t{b.credit_minutes.int16()} + minutes));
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

}  // namespace lintel
