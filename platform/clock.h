// The DOS clock: today's date, the time of day and the BIOS tick count.
//
// Contract: by default every reading comes afresh from the host's local time (so `faketime`
// moves it). Tests switch to a fake clock that stands still until it is set or advanced;
// a time-slice give-up advances it by one tick (see platform/timeslice.h). Readings never
// fail. The time of day restarts at 00:00:00.00 at midnight and the date moves on with it.
#pragma once

#include <cstdint>

// INT 21h function 2Ah.
struct DosDate {
  std::uint16_t year = 1980;     // 1980 to 2099
  std::uint8_t month = 1;        // 1 to 12
  std::uint8_t day = 1;          // 1 to 31
  std::uint8_t day_of_week = 0;  // 0 = Sunday
};

// INT 21h function 2Ch.
struct DosTime {
  std::uint8_t hour = 0;        // 0 to 23
  std::uint8_t minute = 0;      // 0 to 59
  std::uint8_t second = 0;      // 0 to 59
  std::uint8_t hundredths = 0;  // 0 to 99
};

// Milliseconds in one BIOS clock tick (18.2 ticks a second), the resolution of the DOS clock.
constexpr int kClockTickMs = 55;
// BIOS ticks in a day: the tick count wraps to 0 at midnight after this many.
constexpr std::uint32_t kTicksPerDay = 0x1800B0;

DosDate platform_get_date();
DosTime platform_get_time();

// INT 1Ah function 0: clock ticks since midnight, 0 to kTicksPerDay - 1.
std::uint32_t platform_bios_ticks();

// Switches to the fake clock at the given local date and time. Values are taken as given
// (REQUIRES: a valid date, hour 0-23, minute and second 0-59, hundredths 0-99).
void platform_clock_set_fake(int year, int month, int day, int hour, int minute, int second,
                             int hundredths = 0);
// Moves the fake clock on by ms milliseconds (across midnight into the next day if need be).
// Does nothing on the host clock.
void platform_clock_advance_ms(std::int64_t ms);
// Back to the host's local time.
void platform_clock_use_host();
bool platform_clock_is_fake();
