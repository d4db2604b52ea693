#include "kit/util/dates.h"

#include "platform/time/clock.h"
#include "platform/time/timeslice.h"

namespace lintel {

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

std::int32_t today_number() {
  DosDate d = platform_get_date();
  return d.year * 10000 + d.month * 100 + d.day;
}

std::int32_t day_number(std::int32_t yyyymmdd) {
  int year = yyyymmdd / 10000;
  const int month = yyyymmdd / 100 % 100;
  const int day = yyyymmdd % 100;
  year -= month <= 2 ? 1 : 0;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int year_of_era = year - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

int full_year(int two_digit_year) {
  return two_digit_year >= 80 ? 1900 + two_digit_year : 2000 + two_digit_year;
}

std::int32_t yymmdd_number(std::string_view yymmdd) {
  if (yymmdd.size() != 6) return 0;
  std::int32_t digits = 0;
  for (char c : yymmdd) {
    if (c < '0' || c > '9') return 0;
    digits = digits * 10 + (c - '0');
  }
  return full_year(digits / 10000) * 10000 + digits % 10000;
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

}  // namespace lintel
