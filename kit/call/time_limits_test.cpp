#include "kit/call/time_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/call/sysop_keys.h"
#include "kit/console/console_test_fixture.h"
#include "kit/console/input.h"
#include "kit/board/call_info.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"

namespace {

class TimeLimitsTest : public ConsoleFixture {
 protected:
  // A caller who logged on at hh:mm with the given minutes, the clock at the same day's now.
  static void caller(int logon_hour, int logon_minute, std::int16_t allowed) {
    PcboardSysBlock& b = pcboard_sys.block;
    b.logon_minutes.set_int16(static_cast<std::int16_t>(60 * logon_hour + logon_minute));
    b.minutes_allowed.set_int16(allowed);
    b.time_adjustment.set_int16(0);
    b.conference_add_time.set_int16(0);
    b.credit_minutes.set_int16(0);
  }
  static void clock_at(int day, int hour, int minute) {
    platform_clock_set_fake(1991, 4, day, hour, minute, 0);
  }
  static void event_at(const char* hhmm, std::int16_t minutes_before) {
    board_config.event_set = true;
    board_config.event_time = hhmm;
    board_config.event_minutes_before = minutes_before;
  }
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
  }
};

TEST_F(TimeLimitsTest, MinutesUsedAndLeftCountOnAcrossMidnight) {
  struct Case {
    int logon_hour, logon_minute, day, hour, minute;
    std::int16_t used;
  };
  for (const Case& c : {Case{23, 50, 2, 0, 10, 20}, Case{14, 0, 1, 14, 30, 30},
                        Case{0, 0, 1, 0, 0, 0}, Case{23, 59, 2, 23, 58, 1439}}) {
    fresh();
    caller(c.logon_hour, c.logon_minute, 60);
    pcboard_sys.block.time_adjustment.set_int16(-5);
    pcboard_sys.block.credit_minutes.set_int16(2);
    clock_at(c.day, c.hour, c.minute);
    EXPECT_EQ(minutes_used(), c.used) << c.logon_hour << ":" << c.logon_minute;
    EXPECT_EQ(minutes_left(), 60 - c.used - 5 + 2);
    EXPECT_EQ(pcboard_sys.block.minutes_left.int16(), 60 - c.used - 5 + 2);
  }
}

TEST_F(TimeLimitsTest, MinutesToTheEventCountFromTheLogonDayWithTheLeadTime) {
  caller(23, 0, 120);
  event_at("02:00", 5);
  clock_at(2, 1, 0);
  EXPECT_EQ(minutes_to_event(), 55);  // 1560 - (1500 + 5)

  board_config.event_time = "xx:30";  // a pair that is no number counts as 0
  EXPECT_EQ(minutes_to_event(), 1470 - 1505);

  board_config.event_set = false;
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

  add_credit_seconds(600);  // the sysop's ten minutes cannot reach past the event
  EXPECT_EQ(pcboard_sys.block.credit_minutes.int16(), 10);
  EXPECT_EQ(minutes_left(), 20);
  EXPECT_EQ(take_sent(), "");  // and the notice is not shown again

  EXPECT_FALSE(check_event(false));
  platform_clock_advance_ms(20 * 60000);
  EXPECT_TRUE(check_event(false));  // the event's own time has come
}

TEST_F(TimeLimitsTest, TheNoReductionSwitchKeepsTheCallersTime) {
  caller(14, 0, 60);
  event_at("14:30", 0);
  board_config.event_keeps_time = true;
  clock_at(1, 14, 0);
  EXPECT_TRUE(check_event(true));
  EXPECT_EQ(minutes_left(), 60);
  EXPECT_EQ(take_sent(), "");
}

TEST_F(TimeLimitsTest, CreditIsCountedInWholeMinutes) {
  struct Case {
    std::int32_t seconds;
    std::int16_t credit;
  };
  for (const Case& c : {Case{59, 0}, Case{300, 5}, Case{-60, -1}, Case{-119, -1}, Case{-300, -5}}) {
    fresh();
    caller(14, 0, 60);
    event_at("14:30", 0);  // a removal does not run the event check
    clock_at(1, 14, 0);
    add_credit_seconds(c.seconds);
    EXPECT_EQ(pcboard_sys.block.credit_minutes.int16(), c.credit) << c.seconds;
    if (c.credit <= 0) EXPECT_EQ(pcboard_sys.block.conference_add_time.int16(), 0);
  }
}

TEST_F(TimeLimitsTest, TheTimeLimitEndsTheCallOnlyInTheModesThatEnforceIt) {
  struct Case {
    char mode;
    bool chat;
    std::int16_t allowed;
    bool ends;
  };
  for (const Case& c :
       {Case{'-', false, 0, true}, Case{'N', false, -3, true}, Case{'-', false, 1, false},
        Case{'R', false, 0, false}, Case{'K', false, -10, false}, Case{'-', true, 0, false}}) {
    fresh();
    call_info.mode_letter = c.mode;
    sysop_keys.chat_active = c.chat;
    caller(14, 0, c.allowed);
    clock_at(1, 14, 0);
    check_time_limit();
    EXPECT_EQ(input.call_ended, c.ends) << c.mode << c.allowed;
    EXPECT_EQ(take_sent(), c.ends ? "\r\nTime Limit Exceeded!\r\n" : "") << c.mode;
  }
}

TEST_F(TimeLimitsTest, TheDisconnectWarningComesOnceForEachOfTheLastMinutes) {
  caller(14, 0, 10);
  std::string shown;
  clock_at(1, 14, 0);
  for (int minute = 0; minute <= 10; ++minute) {
    if (minute > 0) platform_clock_advance_ms(60000);
    check_disconnect_warning();
    check_disconnect_warning();  // the same minute again: no second warning
    shown += take_sent();
  }
  EXPECT_EQ(count(shown, "Warning:"), 5u);
  for (const char* line : {"Warning: Automatic disconnect in (4) minutes! \r\n",
                           "Warning: Automatic disconnect in (3) minutes! \r\n",
                           "Warning: Automatic disconnect in (2) minutes! \r\n",
                           "Warning: Automatic disconnect in (1) minute! \r\n",
                           "Warning: Automatic disconnect in (0) minutes! \r\n"}) {
    EXPECT_EQ(count(shown, line), 1u) << line;
  }
  EXPECT_EQ(count(shown, "\a"), 5u);
  EXPECT_GE(console.line_counter, kLineCounterRedraw);  // the typed line is shown again
}

TEST_F(TimeLimitsTest, ANegativeTimeLeftIsWarnedAsNoMinutesAndOnlyInTheDefaultMode) {
  caller(14, 0, 10);
  clock_at(1, 14, 12);
  check_disconnect_warning();
  EXPECT_NE(take_sent().find("(0) minutes! "), std::string::npos);

  fresh();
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
