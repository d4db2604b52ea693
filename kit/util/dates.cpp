#include "kit/util/dates.h"

#include "platform/clock.h"
#include "platform/timeslice.h"

MultitaskerState multitasker_state;

void reset_multitasker_state() {
  multitasker_state = MultitaskerState{};
}

Text<2> two_digits(unsigned n) {
  Text<2> t;
  t += static_cast<char>('0' + n / 10 % 10);
  t += static_cast<char>('0' + n % 10);
  return t;
}

Text<2> day_text() {
  return two_digits(platform_get_date().day);
}

Text<2> month_text() {
  return two_digits(platform_get_date().month);
}

Text<2> year_text() {
  return two_digits(platform_get_date().year - 1900u);
}

// One reading for all three parts, so a date taken at midnight cannot mix two days.
Text<8> date_text() {
  DosDate d = platform_get_date();
  return two_digits(d.month) + "-" + two_digits(d.day) + "-" + two_digits(d.year - 1900u);
}

Text<8> time_text() {
  DosTime t = platform_get_time();
  return two_digits(t.hour) + ":" + two_digits(t.minute);
}

std::int32_t seconds_now() {
  DosTime t = platform_get_time();
  return t.hour * 3600 + t.minute * 60 + t.second;
}

std::int32_t millis_now() {
  DosTime t = platform_get_time();
  return t.hour * 3600000 + t.minute * 60000 + t.second * 1000 + t.hundredths * 10;
}

std::uint16_t minutes_now() {
  DosTime t = platform_get_time();
  return static_cast<std::uint16_t>(t.hour * 60 + t.minute);
}

void delay_ms(std::int32_t ms) {
  const std::int64_t end = platform_monotonic_ms() + ms;
  do {
    give_up_time_until(end + 1);
  } while (platform_monotonic_ms() <= end);
}

namespace {

// INT 15h AX=1022h with BX=0: DESQview answers with its version in BX. No DESQview runs under
// this program's host, so BX stays 0.
bool desqview_answers() {
  return false;
}

// INT 21h AX=E400h: DoubleDOS answers AL = 1 or 2. None runs here either.
bool doubledos_answers() {
  return false;
}

}  // namespace

void detect_multitasker() {
  multitasker_state.kind = kMultitaskerDesqview;
  if (desqview_answers()) return;
  multitasker_state.kind = doubledos_answers() ? kMultitaskerDoubleDos : kMultitaskerNone;
}

void give_up_time() {
  if (multitasker_state.kind == kMultitaskerNotDetected) detect_multitasker();
  // Whatever was found, the host kernel is the real multitasker: block briefly on the
  // keyboard and line descriptors so that a waiting door uses no processor time.
  platform_give_up_time();
}

void give_up_time_until(std::int64_t deadline_ms) {
  if (multitasker_state.kind == kMultitaskerNotDetected) detect_multitasker();
  platform_wait_until(deadline_ms);
}
