/*
 * Checks the DOS and monotonic clocks on the fake clock, where exact values can be expected, and
 * on the host's, where only bounds can. The fake-clock tests set a wall time, let time pass or
 * shift the wall time, and then compare both clocks, since passing time must move the two alike
 * and a shift only the DOS one. The host tests allow for the time that goes by between two
 * readings.
 */
#include "platform/time/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class FakeClockTest : public ::testing::Test {
 protected:
  // The clock choice is global to the process, so a fake clock left on would stand still for
  // whatever test runs next.
  void TearDown() override { platform_clock_use_host(); }
};

TEST_F(FakeClockTest, ReadsWhatWasSet) {
  platform_clock_set_fake(1991, 4, 1, 9, 5, 7, 42);
  DosDate d = platform_get_date();
  DosTime t = platform_get_time();
  EXPECT_EQ(d.year, 1991);
  EXPECT_EQ(d.month, 4);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.day_of_week, 1);  // a Monday
  EXPECT_EQ(t.hour, 9);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 7);
  EXPECT_EQ(t.hundredths, 42);
  EXPECT_TRUE(platform_clock_is_fake());
}

TEST_F(FakeClockTest, AdvancingCrossesMidnightIntoALeapDay) {
  platform_clock_set_fake(2000, 2, 28, 23, 59, 59, 99);
  // The 99 hundredths are held as 990 ms, so 10 ms more is exactly midnight.
  platform_clock_advance_ms(10);
  DosDate d = platform_get_date();
  DosTime t = platform_get_time();
  EXPECT_EQ(d.year, 2000);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  EXPECT_EQ(d.day_of_week, 2);  // a Tuesday
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 0);

  platform_clock_set_fake(1999, 12, 31, 23, 59, 59, 95);
  // 950 ms + 55 ms ends 5 ms past midnight, which is still hundredth 0 because the milliseconds
  // are divided by 10 and cut off.
  platform_clock_advance_ms(55);
  EXPECT_EQ(platform_get_date().year, 2000);
  EXPECT_EQ(platform_get_date().month, 1);
  EXPECT_EQ(platform_get_time().hundredths, 0);
}

TEST_F(FakeClockTest, TicksCountFromMidnightAndWrapThere) {
  platform_clock_set_fake(1991, 4, 1, 0, 0, 0);
  EXPECT_EQ(platform_bios_ticks(), 0u);
  platform_clock_advance_ms(55);
  EXPECT_EQ(platform_bios_ticks(), 1u);
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  EXPECT_EQ(platform_bios_ticks(), kTicksPerDay / 2);
  platform_clock_set_fake(1991, 4, 1, 23, 59, 59, 99);
  // At 86399990 ms the exact quotient is about 1573039.8; it is cut off, not rounded, so the count
  // stays below kTicksPerDay right up to midnight.
  EXPECT_EQ(platform_bios_ticks(), kTicksPerDay - 1);
  platform_clock_advance_ms(10);
  EXPECT_EQ(platform_bios_ticks(), 0u);
}

TEST_F(FakeClockTest, MonotonicClockMovesWithTimePassingButNotWithTheWallTime) {
  platform_clock_set_fake(1991, 4, 1, 1, 59, 0);
  const std::int64_t start = platform_monotonic_ms();
  platform_clock_advance_ms(1500);
  EXPECT_EQ(platform_monotonic_ms() - start, 1500);
  // Daylight saving: forward an hour, later back again; and a sysop setting another date.
  platform_clock_shift_wall_ms(3600000);
  // The wall clock stood at 01:59:01.5 after the advance, so an hour forward makes it 02:59:01.5.
  EXPECT_EQ(platform_get_time().hour, 2);
  EXPECT_EQ(platform_monotonic_ms() - start, 1500);
  platform_clock_shift_wall_ms(-3600000);
  EXPECT_EQ(platform_get_time().hour, 1);
  // Setting a fake clock that is already active replaces its wall time alone, even with an earlier
  // date; the monotonic counter is taken from the host only on the switch.
  platform_clock_set_fake(1991, 3, 31, 23, 0, 0);
  EXPECT_EQ(platform_get_date().day, 31);
  EXPECT_EQ(platform_monotonic_ms() - start, 1500);
  platform_clock_advance_ms(55);
  EXPECT_EQ(platform_monotonic_ms() - start, 1555);
}

TEST_F(FakeClockTest, PassingUntilAWallTimeMovesBothClocksAcrossMidnight) {
  platform_clock_set_fake(1991, 4, 1, 23, 50, 0);
  const std::int64_t start = platform_monotonic_ms();
  platform_clock_pass_until(1991, 4, 2, 0, 10, 30);
  // Ten minutes to midnight and 10 min 30 s after it: 1230 s, or 1230000 ms.
  EXPECT_EQ(platform_monotonic_ms() - start, (20 * 60 + 30) * 1000);
  EXPECT_EQ(platform_get_date().day, 2);
  EXPECT_EQ(platform_get_time().minute, 10);
  EXPECT_EQ(platform_get_time().second, 30);
}

TEST_F(FakeClockTest, MonotonicClockGoesOnFromTheHostsWhenTheFakeOneTakesOver) {
  platform_clock_use_host();
  const std::int64_t host = platform_monotonic_ms();
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  EXPECT_GE(platform_monotonic_ms(), host);
  // The upper bound leaves room for the moment between the two calls, yet fails if the fake clock
  // started from an unrelated value.
  EXPECT_LT(platform_monotonic_ms() - host, 1000);
}

TEST_F(FakeClockTest, HostMonotonicClockMovesOnAndShiftingDoesNothing) {
  platform_clock_use_host();
  const std::int64_t start = platform_monotonic_ms();
  platform_clock_shift_wall_ms(3600000);
  timespec pause{0, 20 * 1000000};
  nanosleep(&pause, nullptr);
  const std::int64_t elapsed = platform_monotonic_ms() - start;
  EXPECT_GE(elapsed, 20);
  // Had the shift of 3600000 ms reached the host's monotonic clock, the difference would be at
  // least that much.
  EXPECT_LT(elapsed, 3600000);
}

// The coarse reading decides that a moment a second away has not come: it must never run
// ahead of the precise one, nor lag it by anything like that second.
TEST_F(FakeClockTest, CoarseMonotonicReadingIsNeverAheadAndLagsByLessThanASecond) {
  platform_clock_use_host();
  for (int i = 0; i < 2000; ++i) {
    // The coarse clock is read first, so time passing between the calls can only widen the gap in
    // the permitted direction; in the other order a tick in between could put the coarse value
    // ahead.
    const std::int64_t coarse = platform_monotonic_coarse_ms();
    const std::int64_t precise = platform_monotonic_ms();
    ASSERT_LE(coarse, precise);
    ASSERT_LT(precise - coarse, 1000);
  }
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  platform_clock_advance_ms(1234);
  // Both functions return the same fake counter, so here they must be equal, not merely close.
  EXPECT_EQ(platform_monotonic_coarse_ms(), platform_monotonic_ms());
}

TEST_F(FakeClockTest, HostClockIsLocalTimeAndIgnoresAdvancing) {
  platform_clock_use_host();
  EXPECT_FALSE(platform_clock_is_fake());
  std::time_t before = std::time(nullptr);
  DosTime t = platform_get_time();
  DosDate d = platform_get_date();
  std::tm local{};
  localtime_r(&before, &local);
  platform_clock_advance_ms(3600000);
  DosTime after = platform_get_time();
  // Allow for a second boundary between the readings, but not for an hour.
  if (local.tm_hour == t.hour && local.tm_min == t.minute) {
    EXPECT_EQ(d.year, local.tm_year + 1900);
    EXPECT_EQ(d.month, local.tm_mon + 1);
    EXPECT_EQ(d.day, local.tm_mday);
    EXPECT_LE(std::abs(t.second - local.tm_sec), 1);
  }
  // The hour may differ only if the readings straddled a full hour, from minute 59 to minute 0. An
  // advance that took effect would change the hour and leave the minute as it was.
  EXPECT_TRUE(after.hour == t.hour || (t.minute == 59 && after.minute == 0));
  EXPECT_LT(t.hundredths, 100);
}

}  // namespace
