// Today's date and the time of day as short texts, clock readings since midnight, the delay
// and giving spare time to a multitasker.
//
// The readings here are the wall clock, for what is shown and stored. Durations are measured
// on the monotonic clock (platform_monotonic_ms), which neither restarts at midnight nor jumps
// when the wall clock is set or changes for daylight saving.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/util/text.h"

namespace lintel {

// The multitasker found under the program, detected once on the first give-up.
enum MultitaskerKind : std::uint8_t {
  kMultitaskerDesqview = 0,
  kMultitaskerDoubleDos = 1,
  kMultitaskerNone = 2,
  kMultitaskerNotDetected = 3,
};

struct MultitaskerState {
  std::uint8_t kind = kMultitaskerNotDetected;
};

extern MultitaskerState multitasker_state;
void reset_multitasker_state();

// Tens and units digit of n, leading zero kept: 7 -> "07", 100 -> "00".
Text<2> two_digits(unsigned n);

// Each reads the DOS clock afresh.
Text<2> day_text();
Text<2> month_text();
Text<2> year_text();  // year - 1900: 1991 -> "91", 2000 -> "00"
Text<8> date_text();  // "MM-DD-YY", for example 04-01-91
Text<8> time_text();  // "HH:MM", for example 09:05

// Dates as numbers YYYYMMDD, so that they compare as numbers across centuries.
std::int32_t today_number();  // reads the DOS clock afresh
// Days since 1970-01-01 of a YYYYMMDD date (proleptic Gregorian), so that dates subtract.
std::int32_t day_number(std::int32_t yyyymmdd);
// A two-digit year's century: 80-99 are 1980-1999, 00-79 are 2000-2079 (DOS dates begin in
// 1980, and a stored two-digit year is never older than that).
int full_year(int two_digit_year);
// A YYMMDD text as YYYYMMDD, with its century by full_year; 0 when it is not six digits.
std::int32_t yymmdd_number(std::string_view yymmdd);

// Readings since midnight; all restart from 0 at midnight.
std::int32_t seconds_now();
std::int32_t millis_now();  // resolution 10 ms (the DOS clock's hundredths)
std::uint16_t minutes_now();

// Waits ms milliseconds on the monotonic clock, giving up time slices meanwhile, whatever the
// wall clock does. A delay of 0 or less still gives up one time slice.
void delay_ms(std::int32_t ms);

// Gives the rest of the time slice to the multitasker (detecting it first if need be).
void give_up_time();
// Gives up the processor until a key or byte arrives, a line changes, a signal comes or the
// monotonic clock reaches deadline_ms, whichever is first.
void give_up_time_until(std::int64_t deadline_ms);
void detect_multitasker();

}  // namespace lintel
