/*
 * Checks the count of minutes used and left under a fake clock, which can let time pass or move
 * the wall clock alone. Each test sets the clock and the logon minute, lets the count start, then
 * advances the clock and compares the minutes. The count keeps its start in global state, so the
 * kit is reset around every test.
 */
#include "kit/board/time_used.h"

#include <gtest/gtest.h>

#include "kit/board/pcboard_sys.h"
#include "platform/time/clock.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace {

constexpr std::int64_t kMinuteMs = 60000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;

class TimeUsedTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_whole_kit_for_test(); }
  void TearDown() override {
    reset_whole_kit_for_test();
    platform_clock_use_host();
  }
  static void logon_at(int minute_of_day) {
    pcboard_sys.block.logon_minutes.set_int16(static_cast<std::int16_t>(minute_of_day));
  }
};

TEST_F(TimeUsedTest, MinutesUsedCountFromTheLogonMinuteAcrossMidnight) {
  platform_clock_set_fake(1991, 4, 1, 23, 55, 40);
  // Logon at 23:50 and a start at 23:55 give 5 minutes. The 40 seconds already gone count too, so
  // 19 minutes later there are 19 whole minutes more, and another 20 seconds complete the
  // twentieth.
  logon_at(23 * 60 + 50);
  start_time_used();
  EXPECT_EQ(minutes_used(), 5);
  platform_clock_advance_ms(19 * kMinuteMs);  // 00:14:40
  EXPECT_EQ(minutes_used(), 24);
  platform_clock_advance_ms(20 * 1000);  // 00:15:00: a new minute of the clock
  EXPECT_EQ(minutes_used(), 25);
}

TEST_F(TimeUsedTest, TheNextMinuteOfTimeUsedIsWhereTheMinutesUsedGoUp) {
  platform_clock_set_fake(1991, 4, 1, 10, 45, 40);
  logon_at(10 * 60 + 40);
  start_time_used();
  // Each pass ends exactly on a new minute, so after the first, which begins 40 seconds into a
  // minute, the steps place the clock 19999, 1 and 59999 ms into one. In the last case the due
  // moment is 1 ms away and the advance before it is 0.
  for (std::int64_t step_ms : {0, 19999, 1, 59999}) {
    platform_clock_advance_ms(step_ms);
    SCOPED_TRACE(step_ms);
    const std::int16_t used = minutes_used();
    const std::int64_t due = next_minute_of_time_used_ms();
    ASSERT_GT(due, platform_monotonic_ms());
    ASSERT_LE(due - platform_monotonic_ms(), kMinuteMs);
    platform_clock_advance_ms(due - platform_monotonic_ms() - 1);
    EXPECT_EQ(minutes_used(), used);
    platform_clock_advance_ms(1);
    EXPECT_EQ(minutes_used(), used + 1);
  }
}

TEST_F(TimeUsedTest, MinutesUsedFollowTimePassingNotTheWallClock) {
  struct Case {
    std::int64_t shift_ms;
  } cases[] = {{kHourMs}, {-kHourMs}, {-24 * kHourMs}, {0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift_ms);
    reset_whole_kit_for_test();
    platform_clock_set_fake(1991, 4, 7, 1, 50, 0);
    logon_at(60 + 40);
    PcboardSysBlock& b = pcboard_sys.block;
    b.minutes_allowed.set_int16(60);
    b.conference_add_time.set_int16(0);
    b.credit_minutes.set_int16(0);
    b.time_adjustment.set_int16(0);
    start_time_used();
    platform_clock_advance_ms(5 * kMinuteMs);
    // The shift falls between two stretches of 5 minutes. With 10 minutes from logon to start, the
    // use is 20 whatever the shift, and 60 - 20 leaves 40.
    platform_clock_shift_wall_ms(c.shift_ms);  // the clocks go forward, or back
    platform_clock_advance_ms(5 * kMinuteMs);
    EXPECT_EQ(minutes_used(), 20);
    EXPECT_EQ(minutes_left(), 40);
    EXPECT_EQ(b.minutes_left.int16(), 40);
  }
}

TEST_F(TimeUsedTest, TheFirstReadingStartsTheCountIfStartUpDidNot) {
  platform_clock_set_fake(1991, 4, 1, 10, 45, 30);
  logon_at(10 * 60);
  EXPECT_EQ(minutes_used(), 45);
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);  // a sysop's clock change; no time passed
  EXPECT_EQ(minutes_used(), 45);
  // The count began 30 seconds into its minute, so these 30 seconds complete it and 45 becomes 46.
  platform_clock_advance_ms(30 * 1000);
  EXPECT_EQ(minutes_used(), 46);
}

}  // namespace

}  // namespace lintel
