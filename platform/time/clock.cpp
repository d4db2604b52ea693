/*
 * Supplies the DOS date, time of day, tick count and monotonic milliseconds, from the host or from
 * a fake clock that tests drive. The wall-clock readings pass through read_clock, which picks the
 * source and breaks it into calendar fields; the monotonic ones check the same flag themselves.
 * The fake_clock object holds that choice and two separate counters, wall and monotonic, so one
 * can be shifted without the other. Advancing or shifting has no effect until the fake clock has
 * been set.
 */
#include "platform/time/clock.h"

#include <ctime>

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// The fake wall clock counts milliseconds of local civil time since 1970-01-01 00:00. It is
// read with gmtime_r, so no time zone or daylight saving can shift it; only a test does.
struct FakeClock {
  bool active = false;
  std::int64_t ms = 0;
  std::int64_t monotonic_ms = 0;
};

FakeClock fake_clock;

struct Reading {
  std::tm local{};
  int millis = 0;  // 0 to 999
};

Reading read_clock() {
  Reading r;
  if (fake_clock.active) {
    std::int64_t seconds = fake_clock.ms / 1000;
    r.millis = static_cast<int>(fake_clock.ms % 1000);
    std::time_t t = static_cast<std::time_t>(seconds);
    gmtime_r(&t, &r.local);
    return r;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &r.local);
  r.millis = static_cast<int>(now.tv_nsec / 1000000);
  return r;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t days_from_civil(int year, int month, int day) {
  // Years are counted from March here, so a leap day comes last in its year and needs no special
  // case. 2000-02-29 belongs to year 1999: era 4, year 399 of it, day 365, thus day 146096 of the
  // era and 11016 days after 1970-01-01.
  year -= month <= 2 ? 1 : 0;
  // Taking off 399 first makes the division round down for negative years, which keeps year_of_era
  // within 0 to 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int year_of_era = static_cast<int>(year - era * 400);
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::int64_t civil_seconds(int year, int month, int day, int hour, int minute, int second) {
  return ((days_from_civil(year, month, day) * 24 + hour) * 60 + minute) * 60LL + second;
}

}  // namespace

DosDate platform_get_date() {
  Reading r = read_clock();
  DosDate d;
  d.year = static_cast<std::uint16_t>(r.local.tm_year + 1900);
  d.month = static_cast<std::uint8_t>(r.local.tm_mon + 1);
  d.day = static_cast<std::uint8_t>(r.local.tm_mday);
  d.day_of_week = static_cast<std::uint8_t>(r.local.tm_wday);
  return d;
}

DosTime platform_get_time() {
  Reading r = read_clock();
  DosTime t;
  t.hour = static_cast<std::uint8_t>(r.local.tm_hour);
  t.minute = static_cast<std::uint8_t>(r.local.tm_min);
  // A leap second (60) shows as 59, as DOS never had one.
  t.second = static_cast<std::uint8_t>(r.local.tm_sec > 59 ? 59 : r.local.tm_sec);
  t.hundredths = static_cast<std::uint8_t>(r.millis / 10);
  return t;
}

std::uint32_t platform_bios_ticks() {
  Reading r = read_clock();
  // Without this cap 23:59:60 would give a count of kTicksPerDay or more.
  int second = r.local.tm_sec > 59 ? 59 : r.local.tm_sec;
  std::int64_t ms = ((r.local.tm_hour * 60 + r.local.tm_min) * 60 + second) * 1000LL + r.millis;
  // Multiplying before dividing, in 64 bits, keeps the precision: 55 ms * 1573040 / 86400000 gives
  // 1, and the last millisecond of the day gives 1573039.
  return static_cast<std::uint32_t>(ms * kTicksPerDay / kMsPerDay);
}

std::int64_t platform_monotonic_ms() {
  if (fake_clock.active) return fake_clock.monotonic_ms;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::int64_t platform_monotonic_coarse_ms() {
  if (fake_clock.active) return fake_clock.monotonic_ms;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void platform_clock_set_fake(int year, int month, int day, int hour, int minute, int second,
                             int hundredths) {
  std::int64_t seconds = civil_seconds(year, month, day, hour, minute, second);
  // A wait that began on the host clock must not see its clock run backward.
  if (!fake_clock.active) fake_clock.monotonic_ms = platform_monotonic_ms();
  // Must follow the reading above: with the flag already up, platform_monotonic_ms would return
  // the fake counter itself instead of the host's time.
  fake_clock.active = true;
  fake_clock.ms = seconds * 1000 + hundredths * 10;
}

void platform_clock_advance_ms(std::int64_t ms) {
  if (!fake_clock.active) return;
  fake_clock.ms += ms;
  fake_clock.monotonic_ms += ms;
}

void platform_clock_pass_until(int year, int month, int day, int hour, int minute, int second) {
  if (!fake_clock.active) return;
  platform_clock_advance_ms(civil_seconds(year, month, day, hour, minute, second) * 1000 -
                            fake_clock.ms);
}

void platform_clock_shift_wall_ms(std::int64_t ms) {
  if (fake_clock.active) fake_clock.ms += ms;
}

void platform_clock_use_host() {
  // Clears the counters along with the flag, so the next platform_clock_set_fake takes its
  // monotonic start from the host again.
  fake_clock = FakeClock{};
}

bool platform_clock_is_fake() {
  return fake_clock.active;
}
