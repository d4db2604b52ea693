// The DOS clock (today's date, the time of day and the BIOS tick count) and the one monotonic
// clock on which every duration is measured.
//
// Contract: by default every reading comes afresh from the host: the DOS clock from its local
// time (so `faketime` moves it), the monotonic clock from CLOCK_MONOTONIC. The DOS clock is for
// what is shown and stored; it may jump (daylight saving, the sysop setting the time) and it
// restarts at 00:00:00.00 at midnight, where the date moves on. The monotonic clock never
// jumps, so a time-out, pause or bound measured on it is neither cut short nor stretched.
// Tests switch to a fake clock that stands still until it is advanced, which moves both
// clocks alike; setting or shifting its wall time moves the DOS clock alone, as a daylight
// saving change does. A time-slice give-up advances it by one tick (see platform/timeslice.h).
// Readings never fail.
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

// INT 1Ah function 0: clock ticks since midnight, 0 to kTicksPerDay - 1. A time of day like
// the others, so no measure of a duration.
std::uint32_t platform_bios_ticks();

// Milliseconds on the monotonic clock, from an arbitrary start; only differences mean anything.
std::int64_t platform_monotonic_ms();
// The same clock read to its last tick: never ahead of platform_monotonic_ms and at most a tick
// (a few milliseconds) behind it, for a fifth of the cost. For checks made on every line that
// ask whether a moment still a second or more away has come.
std::int64_t platform_monotonic_coarse_ms();

// Switches to the fake clock at the given local date and time, or sets the wall time of the
// fake clock already in use; its monotonic clock goes on from where it stood (on the switch,
// from the host's reading). Values are taken as given (REQUIRES: a valid date, hour 0-23,
// minute and second 0-59, hundredths 0-99).
void platform_clock_set_fake(int year, int month, int day, int hour, int minute, int second,
                             int hundredths = 0);
// Lets ms milliseconds pass on the fake clock: both clocks move on (the DOS clock across
// midnight into the next day if need be). Does nothing on the host clock. REQUIRES: ms >= 0.
void platform_clock_advance_ms(std::int64_t ms);
// Lets time pass on the fake clock until its wall clock reads the given local date and time:
// both clocks move on by the difference, as they do while a call goes on. Does nothing on the
// host clock. REQUIRES: a valid date and time not before the fake wall time.
void platform_clock_pass_until(int year, int month, int day, int hour, int minute, int second = 0);
// Sets the fake wall time forward (ms > 0) or back by ms milliseconds, as a daylight saving
// change or the sysop setting the clock does; no time passes, so the monotonic clock stays.
// Does nothing on the host clock.
void platform_clock_shift_wall_ms(std::int64_t ms);
// Back to the host's local time.
void platform_clock_use_host();
bool platform_clock_is_fake();
