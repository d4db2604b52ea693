// Today's date and the time of day as short texts, clock readings since midnight, the
// midnight-safe delay and giving spare time to a multitasker.
#pragma once

#include <cstdint>

#include "kit/util/text.h"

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

// Readings since midnight; all restart from 0 at midnight.
std::int32_t seconds_now();
std::int32_t millis_now();  // resolution 10 ms (the DOS clock's hundredths)
std::uint16_t minutes_now();
// Clock ticks since start, an earlier platform_bios_ticks() reading; it counts on across
// midnight, where the tick count itself starts again from 0.
std::uint32_t ticks_since(std::uint32_t start);

// Waits ms milliseconds, giving up time slices meanwhile; ends early when the clock passes
// midnight. A delay of 0 or less still gives up one time slice.
void delay_ms(std::int32_t ms);

// Gives the rest of the time slice to the multitasker (detecting it first if need be).
void give_up_time();
void detect_multitasker();
