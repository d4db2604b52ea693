#include "kit/util/dates.h"

#include <gtest/gtest.h>

#include "kit/kit_state.h"
#include "platform/clock.h"

namespace {

class DatesTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_kit_state(); }
  void TearDown() override { platform_clock_use_host(); }
};

TEST_F(DatesTest, TwoDigitsKeepsTheLeadingZeroAndOnlyTwoDigits) {
  EXPECT_EQ(two_digits(0), "00");
  EXPECT_EQ(two_digits(7), "07");
  EXPECT_EQ(two_digits(59), "59");
  EXPECT_EQ(two_digits(100), "00");
  EXPECT_EQ(two_digits(1991), "91");
}

TEST_F(DatesTest, DateAndTimeTexts) {
  struct Case {
    int year, month, day, hour, minute, second, hundredths;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {1991, 4, 1, 9, 5, 30, 0, "04-01-91", "09:05"},
      {2000, 1, 1, 0, 0, 0, 1, "01-01-00", "00:00"},
      {1999, 12, 31, 23, 59, 59, 99, "12-31-99", "23:59"},
      {2024, 10, 15, 13, 7, 0, 0, "10-15-24", "13:07"},
  };
  for (const Case& c : cases) {
    platform_clock_set_fake(c.year, c.month, c.day, c.hour, c.minute, c.second, c.hundredths);
    EXPECT_EQ(date_text(), c.date);
    EXPECT_EQ(time_text(), c.time);
  }
  platform_clock_set_fake(2000, 1, 2, 0, 0, 0);
  EXPECT_EQ(day_text(), "02");
  EXPECT_EQ(month_text(), "01");
  EXPECT_EQ(year_text(), "00");
}

TEST_F(DatesTest, ClockReadingsSinceMidnight) {
  platform_clock_set_fake(1991, 4, 1, 23, 59, 59, 99);
  EXPECT_EQ(seconds_now(), 86399);
  EXPECT_EQ(millis_now(), 86399990);
  EXPECT_EQ(minutes_now(), 1439);
  platform_clock_advance_ms(10);
  EXPECT_EQ(seconds_now(), 0);
  EXPECT_EQ(millis_now(), 0);
  EXPECT_EQ(minutes_now(), 0);
  platform_clock_set_fake(1991, 4, 1, 10, 20, 30, 45);
  EXPECT_EQ(seconds_now(), 37230);
  EXPECT_EQ(millis_now(), 37230450);
  EXPECT_EQ(minutes_now(), 620);
}

TEST_F(DatesTest, DelayWaitsInTicksUntilPastTheEnd) {
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  const std::int32_t start = millis_now();
  delay_ms(200);
  EXPECT_EQ(millis_now() - start, 220);  // four ticks of 55 ms: the first reading past 200
}

TEST_F(DatesTest, DelayOfZeroOrLessGivesUpOnce) {
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  delay_ms(0);
  EXPECT_EQ(millis_now(), 43200050);  // 55 ms, read in hundredths
  delay_ms(-1000);
  EXPECT_EQ(millis_now(), 43200110);
}

TEST_F(DatesTest, DelayEndsWhenTheClockPassesMidnight) {
  platform_clock_set_fake(1991, 4, 1, 23, 59, 59, 90);
  delay_ms(500);
  // Two ticks: 23:59:59.95, then 00:00:00.01, which is before the start.
  EXPECT_EQ(millis_now(), 10);
  EXPECT_EQ(date_text(), "04-02-91");
}

TEST_F(DatesTest, LongDelayNearTheTopOfTheRangeStillEnds) {
  platform_clock_set_fake(1991, 4, 1, 23, 0, 0);
  delay_ms(INT32_MAX);  // end wraps negative, so the first reading is past it
  EXPECT_EQ(millis_now(), 23 * 3600000 + 50);
}

TEST_F(DatesTest, TicksSinceCountOnAcrossMidnight) {
  platform_clock_set_fake(1991, 4, 1, 23, 59, 59, 90);
  const std::uint32_t start = platform_bios_ticks();
  EXPECT_EQ(ticks_since(start), 0u);
  platform_clock_advance_ms(kClockTickMs * 3);  // past midnight: the tick count starts again
  EXPECT_LT(platform_bios_ticks(), start);
  EXPECT_EQ(ticks_since(start), 3u);
}

TEST_F(DatesTest, MultitaskerIsDetectedOnceOnTheFirstGiveUp) {
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  EXPECT_EQ(multitasker_state.kind, kMultitaskerNotDetected);
  give_up_time();
  EXPECT_EQ(multitasker_state.kind, kMultitaskerNone);
  EXPECT_EQ(millis_now(), 43200050);
  reset_kit_state();
  EXPECT_EQ(multitasker_state.kind, kMultitaskerNotDetected);
}

}  // namespace
