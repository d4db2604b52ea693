/*
 * Checks date texts, date numbers, clock readings, delays and multitasker detection. Tests that
 * read the clock set a fake one first; giving up time moves it on in ticks of 55 ms, so the exact
 * length of a delay can be worked out. Where midnight or a wall clock jump falls inside a delay,
 * its length is measured on the monotonic clock instead of the time of day.
 */
#include "kit/util/dates.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/time/clock.h"
#include "platform/time/wall_clock_jumps_test_support.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace {

class DatesTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_whole_kit_for_test(); }
  // Otherwise the fake clock would stay on for tests that run later in the same process.
  void TearDown() override { platform_clock_use_host(); }
};

TEST_F(DatesTest, TwoDigitsKeepsTheLeadingZeroAndOnlyTwoDigits) {
  EXPECT_EQ(two_digits(0), "00");
  EXPECT_EQ(two_digits(7), "07");
  EXPECT_EQ(two_digits(59), "59");
  EXPECT_EQ(two_digits(100), "00");
  // The tens digit is 1991 / 10 % 10 = 9 and the units digit is 1, so the higher digits drop out.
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
  // Day and month differ here, so swapping them would show.
  platform_clock_set_fake(2000, 1, 2, 0, 0, 0);
  EXPECT_EQ(day_text(), "02");
  EXPECT_EQ(month_text(), "01");
  EXPECT_EQ(year_text(), "00");
}

TEST_F(DatesTest, StoredDatesTakeTheCenturyTheirTwoDigitYearsImply) {
  struct Case {
    std::string_view yymmdd;
    std::int32_t number;
  };
  // 80 and 79 are the two sides of the century split. The texts that give 0 are empty, blank, too
  // short, too long or hold a character that is no digit; the last one needs its explicit length,
  // or it would end at the first zero byte.
  const Case cases[] = {
      {"800101", 19800101},
      {"991231", 19991231},
      {"000101", 20000101},
      {"790630", 20790630},
      {"261226", 20261226},
      {"", 0},
      {"      ", 0},
      {"9912", 0},
      {"99123", 0},
      {"9912310", 0},
      {"99-12-", 0},
      {"99 231", 0},
      {std::string_view("\0\0\0\0\0\0", 6), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(yymmdd_number(c.yymmdd), c.number) << c.yymmdd;

  platform_clock_set_fake(2026, 12, 26, 3, 30, 0);
  EXPECT_EQ(today_number(), 20261226);
  platform_clock_set_fake(1999, 12, 31, 23, 59, 59);
  EXPECT_EQ(today_number(), 19991231);
  // As bare six-digit numbers 991231 would be greater than 000101; with the century, 19991231
  // comes before 20000101.
  EXPECT_LT(today_number(), yymmdd_number("000101"));  // the turn of the century still orders
}

TEST_F(DatesTest, DayNumbersSubtractAcrossMonthsYearsAndLeapDays) {
  // January counts with the year that began in March 1969: era 4, year of era 369 and day of year
  // 306 give 584388 + 135080 - 719468 = 0.
  EXPECT_EQ(day_number(19700101), 0);
  EXPECT_EQ(day_number(19910402) - day_number(19910401), 1);
  EXPECT_EQ(day_number(20000301) - day_number(20000228), 2);  // 2000 is a leap year
  EXPECT_EQ(day_number(19000301) - day_number(19000228), 1);  // 1900 is not
  EXPECT_EQ(day_number(20000101) - day_number(19991231), 1);
  EXPECT_EQ(day_number(20270101) - day_number(20260101), 365);
}

TEST_F(DatesTest, ClockReadingsSinceMidnight) {
  platform_clock_set_fake(1991, 4, 1, 23, 59, 59, 99);
  EXPECT_EQ(seconds_now(), 86399);
  EXPECT_EQ(millis_now(), 86399990);
  EXPECT_EQ(minutes_now(), 1439);
  // The clock stood 10 ms before midnight, so this step restarts all three readings.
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
  // The loop goes on while the clock is at or before the end: three ticks reach only 165 ms, the
  // fourth 220.
  delay_ms(200);
  EXPECT_EQ(millis_now() - start, 220);  // four ticks of 55 ms: the first reading past 200
}

TEST_F(DatesTest, DelayOfZeroOrLessGivesUpOnce) {
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  delay_ms(0);
  EXPECT_EQ(millis_now(), 43200050);  // 55 ms, read in hundredths
  // The end already lies in the past, but the loop gives up time before it tests, so one tick
  // still passes. Two ticks make 110 ms, now a whole number of hundredths.
  delay_ms(-1000);
  EXPECT_EQ(millis_now(), 43200110);
}

TEST_F(DatesTest, DelayRunsItsFullLengthAcrossMidnight) {
  platform_clock_set_fake(1991, 4, 1, 23, 59, 59, 90);
  const std::int64_t start = platform_monotonic_ms();
  delay_ms(500);
  EXPECT_EQ(platform_monotonic_ms() - start, 550);  // ten ticks: the first reading past 500
  // 100 of the 550 ms pass before midnight, which leaves 450 on the new day.
  EXPECT_EQ(millis_now(), 450);
  EXPECT_EQ(date_text(), "04-02-91");
}

TEST_F(DatesTest, DelayIsNeitherCutShortNorStretchedWhenTheWallClockJumps) {
  using clock_test::kHourMs;
  // An hour forward, an hour back, one after the other, and a whole day back.
  const std::vector<std::vector<clock_test::WallJump>> cases = {
      {{500, kHourMs}},
      {{500, -kHourMs}},
      {{200, kHourMs}, {600, -kHourMs}},
      {{500, -24 * kHourMs}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& jumps = cases[i];
    platform_clock_set_fake(1991, 4, 7, 1, 59, 59, 50);
    clock_test::schedule_wall_jumps(jumps);
    const std::int64_t start = platform_monotonic_ms();
    delay_ms(1000);
    clock_test::stop_wall_jumps();
    // 18 ticks make 990 ms, not yet past 1000, so a nineteenth is needed.
    EXPECT_EQ(platform_monotonic_ms() - start, 1045);  // 19 ticks, as without a jump
  }
}

TEST_F(DatesTest, MultitaskerIsDetectedOnceOnTheFirstGiveUp) {
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  EXPECT_EQ(multitasker_state.kind, kMultitaskerNotDetected);
  // The first give-up runs the detection; neither probe answers, so the kind becomes none, and one
  // tick passes.
  give_up_time();
  EXPECT_EQ(multitasker_state.kind, kMultitaskerNone);
  EXPECT_EQ(millis_now(), 43200050);
  reset_whole_kit_for_test();
  EXPECT_EQ(multitasker_state.kind, kMultitaskerNotDetected);
}

}  // namespace

}  // namespace lintel
