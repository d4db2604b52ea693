/*
 * Runs the time limit, the board's event, the sysop's credit and the warnings against a clock that
 * the tests move by hand. A case lays down the logon, the event and the time of day, calls the
 * check, and then looks at minutes_left(), call_ended and the text sent. All of this is global
 * state, so loops call fresh() before they set up the next case. Time moves in two ways:
 * platform_clock_advance_ms lets it pass, while platform_clock_shift_wall_ms moves the wall clock
 * alone, and several tests rest on the difference.
 */
#include "kit/call/time_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"
#include "kit/call/sysop_keys.h"
#include "kit/console/console_test_fixture.h"
#include "kit/console/input.h"
#include "platform/time/wall_clock_jumps_test_support.h"

namespace lintel {

namespace {

// The helpers are static because they write to global blocks and keep nothing in the fixture. What
// they set holds until the next fresh() or the next call of the same helper.
class TimeLimitsTest : public ConsoleFixture {
 protected:
  // A caller who logged on at hh:mm with the given minutes, the clock at the same day's now.
  static void caller(int logon_hour, int logon_minute, std::int16_t allowed) {
    PcboardSysBlock& b = pcboard_sys.block;
    // The logon is stored as minutes since midnight: 23:50 becomes 1430.
    b.logon_minutes.set_int16(static_cast<std::int16_t>(60 * logon_hour + logon_minute));
    b.minutes_allowed.set_int16(allowed);
    // The other parts of the sum are cleared, so that the time left is simply the allowance less
    // the minutes used.
    b.time_adjustment.set_int16(0);
    b.conference_add_time.set_int16(0);
    b.credit_minutes.set_int16(0);
  }
  static void clock_at(int day, int hour, int minute) {
    platform_clock_set_fake(1991, 4, day, hour, minute, 0);
  }
  // The caller's time is cut at the event less its lead: "15:30" with 5 means 15:25.
  static void event_at(const char* hhmm, std::int16_t minutes_before) {
    board_config.event_set = true;
    board_config.event_time = hhmm;
    board_config.event_minutes_before = minutes_before;
  }
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search goes on one character after each find, so overlapping finds would be counted too.
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
  }
};

TEST_F(TimeLimitsTest, MinutesUsedAndLeftCountOnAcrossMidnight) {
  struct Case {
    int logon_hour, logon_minute, day, hour, minute;
    std::int16_t used;
  };
  // 23:50 to 00:10 is 10 + 10 = 20 minutes. The last case is one minute short of a full day, the
  // longest stretch tried here.
  for (const Case& c : {Case{23, 50, 2, 0, 10, 20}, Case{14, 0, 1, 14, 30, 30},
                        Case{0, 0, 1, 0, 0, 0}, Case{23, 59, 2, 23, 58, 1439}}) {
    fresh();
    caller(c.logon_hour, c.logon_minute, 60);
    pcboard_sys.block.time_adjustment.set_int16(-5);
    pcboard_sys.block.credit_minutes.set_int16(2);
    clock_at(c.day, c.hour, c.minute);
    EXPECT_EQ(minutes_used(), c.used) << c.logon_hour << ":" << c.logon_minute;
    // For the first case 60 - 20 - 5 + 2 = 37; the last one goes far below zero, and the result
    // must not be held at 0.
    EXPECT_EQ(minutes_left(), 60 - c.used - 5 + 2);
    // minutes_left() also stores its result in the block, where the prompts read it.
    EXPECT_EQ(pcboard_sys.block.minutes_left.int16(), 60 - c.used - 5 + 2);
  }
}

TEST_F(TimeLimitsTest, MinutesToTheEventCountFromTheLogonDayWithTheLeadTime) {
  // The event at 02:00 lies before the logon time of day and so belongs to the next day: 1440 +
  // 120 = 1560, counted from the midnight before the logon. In the same count 01:00 is 1500.
  caller(23, 0, 120);
  event_at("02:00", 5);
  clock_at(2, 1, 0);
  EXPECT_EQ(minutes_to_event(), 55);  // 1560 - (1500 + 5)

  board_config.event_time = "xx:30";  // a pair that is no number counts as 0
  // The hour counts as 0, so the event is 00:30 of the second day, 1440 + 30 = 1470. The negative
  // result means that it has passed.
  EXPECT_EQ(minutes_to_event(), 1470 - 1505);

  board_config.event_set = false;
  // Without an event the distance is a fixed large number, and check_event returns false for both
  // questions before it looks at the time.
  EXPECT_EQ(minutes_to_event(), 9999);
  EXPECT_FALSE(check_event(true));
  EXPECT_FALSE(check_event(false));
  EXPECT_EQ(take_sent(), "");
}

TEST_F(TimeLimitsTest, AnEventCutsTheTimeWithOneNoticeForTheWholeRun) {
  caller(14, 0, 60);
  event_at("14:30", 0);
  clock_at(1, 14, 0);
  EXPECT_TRUE(check_event(true));
  EXPECT_EQ(take_sent(),
            "Time limit reduced from (60) because an event is scheduled in 30 minutes.\r\n");
  EXPECT_EQ(minutes_left(), 30);

  platform_clock_advance_ms(10 * 60000);
  EXPECT_EQ(minutes_left(), 20);  // falls as time passes

  // The credit first lifts the time left to 30, then add_credit_seconds runs check_event, which
  // cuts it back to the 20 minutes up to the event. The credit field itself keeps the 10.
  add_credit_seconds(600);  // the sysop's ten minutes cannot reach past the event
  EXPECT_EQ(pcboard_sys.block.credit_minutes.int16(), 10);
  EXPECT_EQ(minutes_left(), 20);
  EXPECT_EQ(take_sent(), "");  // and the notice is not shown again

  // With false the question is whether the event is due: 20 minutes to go is not below 1. After 20
  // more minutes 0 is.
  EXPECT_FALSE(check_event(false));
  platform_clock_advance_ms(20 * 60000);
  EXPECT_TRUE(check_event(false));  // the event's own time has come
}

TEST_F(TimeLimitsTest, AWallClockSetDuringTheCallMeetsTheEventByThatClockWithinAMinute) {
  constexpr std::int64_t kMinuteMs = 60000;
  // The check falls at 14:11 by time passed, with 49 minutes left. A shift of 70 makes the wall
  // clock 15:21, 4 minutes before the cut at 15:25. A shift of 90 makes it 15:41, which is 16 past
  // the cut: the notice says 0, the time left becomes -16 and the call ends. Clocks set back move
  // the event away and change nothing.
  struct Case {
    std::int64_t shift_minutes;  // ten minutes into the call: 50 left, the event's cut 75 away;
                                 // checked a minute later
    const char* shown;
    std::int16_t left;
    bool ended, event_due;
  } cases[] = {
      {70, "\r\nTime limit reduced from (49) because an event is scheduled in 4 minutes.\r\n", 4,
       false, false},
      {90,
       "\r\nTime limit reduced from (49) because an event is scheduled in 0 minutes.\r\n"
       "\r\nTime Limit Exceeded!\r\n",
       -16, true, true},
      {-60, "", 49, false, false},
      {-24 * 60, "", 49, false, false},  // the day before: the event is no nearer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift_minutes);
    fresh();
    caller(14, 0, 60);
    event_at("15:30", 5);
    clock_at(1, 14, 0);
    check_time_limit();
    platform_clock_advance_ms(10 * kMinuteMs);
    // Still before the shift: 50 minutes left against 75 to the cut, so nothing may be shown yet.
    check_time_limit();
    EXPECT_EQ(take_sent(), "");
    // Only the wall clock jumps. The minutes used go by the time that really passed, so the notice
    // still starts from 49.
    platform_clock_shift_wall_ms(c.shift_minutes * kMinuteMs);
    platform_clock_advance_ms(kMinuteMs);  // the next minute's check
    check_time_limit();
    EXPECT_EQ(take_sent(), c.shown);
    EXPECT_EQ(minutes_left(), c.left);
    EXPECT_EQ(call_state.call_ended, c.ended);
    // Here the lead time is added back: -16 + 5 = -11 is due, while 4 + 5 = 9 is not.
    EXPECT_EQ(check_event(false), c.event_due);
  }
}

TEST_F(TimeLimitsTest, AClockSetByPartOfAMinuteCostsACallerBoundByTheEventNoMinute) {
  caller(14, 0, 60);
  event_at("14:30", 0);
  clock_at(1, 14, 0);
  check_time_limit();
  EXPECT_EQ(minutes_left(), 30);
  // Drops the one notice of the run, so the last check sees only what came after the shift.
  take_sent();
  platform_clock_shift_wall_ms(30000);  // the wall clock's minutes now turn half a minute early
  // 120 steps of 5 seconds make ten minutes. The minutes used and the wall clock's minutes now
  // turn at different moments, and a minute lost at each such turn would add up over the run.
  for (int step = 0; step < 10 * 12; ++step) {
    platform_clock_advance_ms(5000);
    check_time_limit();
  }
  // Ten minutes passed, so 30 has become 20, equal to the distance to the event.
  EXPECT_EQ(minutes_left(), 20);
  EXPECT_EQ(minutes_to_event(), 20);
  EXPECT_EQ(take_sent(), "");
}

TEST_F(TimeLimitsTest, AtTheMenuAClockSetPastTheEventEndsTheWaitWithinAMinute) {
  caller(14, 0, 60);
  event_at("15:30", 5);
  clock_at(1, 14, 0);
  board_config.keyboard_timeout = 3;  // without the event's check the wait would end so
  // Ten seconds into the wait the wall clock jumps two hours, from 14:00 to 16:00, past the cut at
  // 15:25.
  clock_test::schedule_wall_jumps({{10000, 2 * clock_test::kHourMs}});
  const std::int64_t start = platform_monotonic_ms();
  // The caller types nothing. The wait has to notice the event by itself and return the key that
  // stands for an ended call.
  EXPECT_EQ(get_key(), kKeyCallEnded);
  // Stopped before the checks, so that no jump reaches past the wait it was meant for.
  clock_test::stop_wall_jumps();
  // The event is looked at once a minute, so the wait may last a minute and one clock tick more,
  // but not longer.
  EXPECT_LE(platform_monotonic_ms() - start, 60000 + kClockTickMs);
  EXPECT_NE(sent().find("Time Limit Exceeded!"), std::string::npos);
  EXPECT_TRUE(check_event(false));
}

// The notice takes its number from an unsigned 16-bit slot, where -2 would read 65534. check_event
// therefore raises a negative distance to 0 first.
TEST_F(TimeLimitsTest, TheEventNoticeNeverShowsAWrappedCount) {
  struct Case {
    const char* event;
    std::int16_t minutes_before;
    const char* in;
  } cases[] = {
      {"14:03", 5, "in 0 minutes."},  // inside its lead time
      {"14:05", 5, "in 0 minutes."},
      {"14:06", 5, "in 1 minutes."},
      {"13:59", 0, nullptr},  // just past: tomorrow's, beyond the caller's time
  };
  for (const Case& c : cases) {
    fresh();
    caller(14, 0, 60);
    event_at(c.event, c.minutes_before);
    clock_at(1, 14, 0);
    check_event(true);
    const std::string shown = take_sent();
    // A null text stands for no notice at all. 13:59 lies before the logon at 14:00, so it counts
    // as the next day's event, far beyond the 60 minutes.
    if (c.in == nullptr) {
      EXPECT_EQ(shown, "") << c.event;
    } else {
      EXPECT_NE(shown.find(c.in), std::string::npos) << c.event << ": " << shown;
    }
  }

  // The event's own time just past, with the caller at the door's start.
  fresh();
  // Logged on at 13:00, the caller has used 61 of 120 minutes. The event at 14:00 comes after the
  // logon, so it is today's and already past, unlike the 13:59 case above.
  caller(13, 0, 120);
  event_at("14:00", 5);
  clock_at(1, 14, 1);
  check_event(true);
  EXPECT_EQ(take_sent(),
            "Time limit reduced from (59) because an event is scheduled in 0 minutes.\r\n");
}

TEST_F(TimeLimitsTest, TheTopmostAllowancesHoldWithTheSysopsMinutes) {
  // Five more minutes take each of these sums past 32767, the top of 16 bits. The sum must stop
  // there: wrapped, it would turn negative and the time limit would end the call.
  for (std::int16_t allowed : {32765, 32766, 32767}) {
    fresh();
    caller(14, 0, allowed);
    clock_at(1, 14, 0);
    add_credit_seconds(300);  // the sysop's five more minutes
    EXPECT_EQ(minutes_left(), 32767) << allowed;
    check_time_limit();
    EXPECT_FALSE(call_state.call_ended) << allowed;
    EXPECT_EQ(take_sent(), "") << allowed;
  }
  // The event's cut bounds such a caller to the event exactly.
  fresh();
  caller(14, 0, 32767);
  event_at("14:30", 0);
  // Keeps add_credit_seconds from cutting the time at once, so that the later check_event meets
  // the full sum of 32772. The cut must still land on exactly 30.
  board_config.event_keeps_time = true;
  clock_at(1, 14, 0);
  add_credit_seconds(300);
  board_config.event_keeps_time = false;
  check_event(true);
  EXPECT_EQ(minutes_left(), 30);

  fresh();
  caller(14, 0, 60);
  // Here the credit field itself is full, so adding to it must leave it at the top.
  pcboard_sys.block.credit_minutes.set_int16(32767);
  clock_at(1, 14, 0);
  add_credit_seconds(300);
  EXPECT_EQ(pcboard_sys.block.credit_minutes.int16(), 32767);
}

TEST_F(TimeLimitsTest, ABlankLogonMinuteCountsFromTheDoorsStart) {
  caller(14, 0, 60);
  // Read as a number this is 8224, which is no minute of a day; the highest is 1439. The minutes
  // then count from start_time_used().
  pcboard_sys.block.logon_minutes.set(0x2020);  // two blanks
  clock_at(1, 14, 0);
  start_time_used();
  platform_clock_advance_ms(12 * 60000);
  // Called for its side effect: it stores the time left, which show_time_left then prints as 60 -
  // 12 = 48.
  minutes_left();
  show_time_left(false);
  EXPECT_EQ(take_sent(), "(48 left) ");
}

TEST_F(TimeLimitsTest, TheNoReductionSwitchKeepsTheCallersTime) {
  caller(14, 0, 60);
  event_at("14:30", 0);
  board_config.event_keeps_time = true;
  clock_at(1, 14, 0);
  // Still true, because the 60 minutes reach past the event. The switch only stops the cut and its
  // notice, not the answer.
  EXPECT_TRUE(check_event(true));
  EXPECT_EQ(minutes_left(), 60);
  EXPECT_EQ(take_sent(), "");
}

TEST_F(TimeLimitsTest, CreditIsCountedInWholeMinutes) {
  struct Case {
    std::int32_t seconds;
    std::int16_t credit;
  };
  // The division drops the rest toward zero, so 59 seconds give nothing and 119 taken seconds cost
  // one minute, not two.
  for (const Case& c : {Case{59, 0}, Case{300, 5}, Case{-60, -1}, Case{-119, -1}, Case{-300, -5}}) {
    fresh();
    caller(14, 0, 60);
    // The event would cut 60 minutes to 30, so a check run by mistake would show.
    event_at("14:30", 0);  // a removal does not run the event check
    clock_at(1, 14, 0);
    add_credit_seconds(c.seconds);
    EXPECT_EQ(pcboard_sys.block.credit_minutes.int16(), c.credit) << c.seconds;
    if (c.credit <= 0) {
      EXPECT_EQ(pcboard_sys.block.conference_add_time.int16(), 0);
    }
  }
}

TEST_F(TimeLimitsTest, TheTimeLimitEndsTheCallOnlyInTheModesThatEnforceIt) {
  struct Case {
    char mode;
    bool chat;
    std::int16_t allowed;
    bool ends;
  };
  // At the logon minute nothing is used yet, so the allowance is the time left. Both enforcing
  // modes end at 0 or below, the others do not even at -10, and an open chat holds the end back.
  for (const Case& c :
       {Case{'-', false, 0, true}, Case{'N', false, -3, true}, Case{'-', false, 1, false},
        Case{'R', false, 0, false}, Case{'K', false, -10, false}, Case{'-', true, 0, false}}) {
    fresh();
    call_info.mode_letter = c.mode;
    call_state.chat_active = c.chat;
    caller(14, 0, c.allowed);
    clock_at(1, 14, 0);
    check_time_limit();
    EXPECT_EQ(call_state.call_ended, c.ends) << c.mode << c.allowed;
    EXPECT_EQ(take_sent(), c.ends ? "\r\nTime Limit Exceeded!\r\n" : "") << c.mode;
  }
}

TEST_F(TimeLimitsTest, TheTimeLimitEndsTheCallOnTheFirstCheckOnceNoMinuteIsLeft) {
  // Checks as often as the lines of a long display come, or as seldom as a slow wait's; the
  // door starting into the logon minute or at its beginning.
  struct Case {
    int start_second;
    std::int64_t step_ms;
  };
  for (const Case& c : {Case{0, 100}, Case{30, 100}, Case{59, 7}, Case{0, 7000}, Case{45, 999}}) {
    SCOPED_TRACE(testing::Message() << c.start_second << "s, every " << c.step_ms << " ms");
    fresh();
    caller(14, 0, 2);
    platform_clock_set_fake(1991, 4, 1, 14, 0, c.start_second);
    // Two minutes from a logon at 14:00 are over at 14:02:00, whatever second the door started in:
    // starting at second 45 leaves 75 seconds.
    const std::int64_t limit_ms = (120 - c.start_second) * 1000;
    std::int64_t passed_ms = 0;
    for (;;) {
      check_time_limit();
      if (call_state.call_ended) break;
      // As long as the call goes on, the limit must not have been reached. This also keeps the
      // loop from running forever if the call never ends.
      ASSERT_LT(passed_ms, limit_ms);
      platform_clock_advance_ms(c.step_ms);
      passed_ms += c.step_ms;
    }
    EXPECT_GE(passed_ms, limit_ms);
    // The end may be late by less than one step. Every 7 seconds the first check after 120 seconds
    // comes at 126, which is 6 over.
    EXPECT_LT(passed_ms - limit_ms, c.step_ms);
    EXPECT_EQ(minutes_left(), 0);
    EXPECT_EQ(take_sent(), "\r\nTime Limit Exceeded!\r\n");
  }
}

TEST_F(TimeLimitsTest, TheDisconnectWarningComesOnceForEachOfTheLastMinutes) {
  caller(14, 0, 10);
  std::string shown;
  clock_at(1, 14, 0);
  // The time left runs from 10 down to 0. From 10 to 5 nothing is shown, from 4 to 0 there is one
  // warning a minute, five in all.
  for (int minute = 0; minute <= 10; ++minute) {
    if (minute > 0) platform_clock_advance_ms(60000);
    check_disconnect_warning();
    check_disconnect_warning();  // the same minute again: no second warning
    shown += take_sent();
  }
  EXPECT_EQ(count(shown, "Warning:"), 5u);
  // Only the count of 1 takes the singular.
  for (const char* line : {"Warning: Automatic disconnect in (4) minutes! \r\n",
                           "Warning: Automatic disconnect in (3) minutes! \r\n",
                           "Warning: Automatic disconnect in (2) minutes! \r\n",
                           "Warning: Automatic disconnect in (1) minute! \r\n",
                           "Warning: Automatic disconnect in (0) minutes! \r\n"}) {
    EXPECT_EQ(count(shown, line), 1u) << line;
  }
  EXPECT_EQ(count(shown, "\a"), 5u);
  EXPECT_GE(output_state.line_counter, kLineCounterRedraw);  // the typed line is shown again
}

TEST_F(TimeLimitsTest, ANegativeTimeLeftIsWarnedAsNoMinutesAndOnlyInTheDefaultMode) {
  caller(14, 0, 10);
  // Twelve of ten minutes are used, so -2 are left, and the warning shows 0 instead.
  clock_at(1, 14, 12);
  check_disconnect_warning();
  EXPECT_NE(take_sent().find("(0) minutes! "), std::string::npos);

  fresh();
  // Three minutes left would bring a warning in mode '-'. Mode 'N' has the time limit too, but it
  // ends without these warnings.
  call_info.mode_letter = 'N';
  caller(14, 0, 10);
  clock_at(1, 14, 7);
  check_disconnect_warning();
  EXPECT_EQ(take_sent(), "");
}

TEST_F(TimeLimitsTest, TheTimeLeftTextsForPrompts) {
  caller(14, 0, 60);
  clock_at(1, 14, 12);
  minutes_left();  // the texts show the field as last computed
  show_time_left(true);
  EXPECT_EQ(take_sent(), "(12 used, 48 left) ");
  show_time_left(false);
  EXPECT_EQ(take_sent(), "(48 left) ");
}

}  // namespace

}  // namespace lintel
