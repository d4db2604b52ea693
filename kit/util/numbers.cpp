/*
 * Turns integers into decimal or hex texts, collects digits back out of a text, and decodes
 * Microsoft Binary Format numbers. int_text and word_text widen their number and go through
 * long_text; digits_int and digits_word narrow the result of digits_value. Both MBF widths meet in
 * mbf_value, whose callers assemble the mantissa and then round, truncate or limit the double it
 * returns.
 */
#include "kit/util/numbers.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace lintel {

Text<8> int_text(std::int16_t n) {
  return long_text(n);
}

Text<8> long_text(std::int32_t n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(n));
  return Text<8>(buffer);
}

Text<8> word_text(std::uint16_t n) {
  return long_text(n);
}

Text<4> hex_word(std::uint16_t n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(n));
  return Text<4>(buffer);
}

Text<128> comma_text(const Text<128>& s) {
  Text<128> result = s;
  std::size_t n = s.size();
  if (n > 0 && s.last() == 'k') --n;
  // Works from the right, so a comma never shifts a position still to come: "1234567" gets one at
  // index 4, then one at index 1.
  while (n > 3) {
    n -= 3;
    result.insert(n, ",");
  }
  return result;
}

std::int32_t digits_value(const Text<128>& s) {
  bool found = false;
  std::int64_t value = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint8_t c = s[i];
    if (c < '0' || c > '9') continue;
    found = true;
    value = value * 10 + (c - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  }
  return found ? static_cast<std::int32_t>(value) : 0;
}

std::int16_t digits_int(const Text<128>& s) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(digits_value(s)));
}

std::uint16_t digits_word(const Text<128>& s) {
  return static_cast<std::uint16_t>(digits_value(s));
}

namespace {

// sign x (1 + fraction / 2^bits) x 2^(exponent - 129); exponent 0 is the value 0. The top bit
// of the most significant mantissa byte is the sign; the others are the fraction.
double mbf_value(std::uint64_t mantissa, int fraction_bits, std::uint8_t exponent) {
  // Must come before the leading 1 is implied, or a zero would decode as a tiny nonzero number.
  if (exponent == 0) return 0.0;
  const std::uint64_t sign_bit = std::uint64_t{1} << fraction_bits;
  const bool negative = (mantissa & sign_bit) != 0;
  const std::uint64_t significand = (mantissa & (sign_bit - 1)) | sign_bit;  // implied leading 1
  // For 1234.5 (00 50 1A 8B) the significand is 0x9A5000 = 10113024 and the power 139 - 129 - 23 =
  // -13: 10113024 / 8192 = 1234.5.
  const double magnitude =
      std::ldexp(static_cast<double>(significand), exponent - 129 - fraction_bits);
  return negative ? -magnitude : magnitude;
}

double mbf_single_value(std::span<const std::uint8_t, 4> b) {
  std::uint64_t mantissa = b[0] | (b[1] << 8) | (std::uint64_t{b[2]} << 16);
  return mbf_value(mantissa, 23, b[3]);
}

}  // namespace

std::int32_t mbf_single_long(std::span<const std::uint8_t, 4> b) {
  double value = mbf_single_value(b);
  // Tested before the cast, which is undefined for a double that int32_t cannot hold.
  if (value < -2147483646.0 || value > 2147483647.0) return 0;
  return static_cast<std::int32_t>(value);  // truncates toward zero
}

Text<10> mbf_single_text(std::span<const std::uint8_t, 4> b) {
  double whole = std::round(mbf_single_value(b));  // halves away from zero
  if (whole == 0.0) whole = 0.0;                   // no "-0"
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", whole);
  return Text<10>(buffer);
}

std::int16_t saturated_int16(std::int32_t n) {
  if (n > INT16_MAX) return INT16_MAX;
  if (n < INT16_MIN) return INT16_MIN;
  return static_cast<std::int16_t>(n);
}

std::int32_t mbf_double_long(std::span<const std::uint8_t, 8> b) {
  // Bytes 0 and 1 hold the lowest fraction bits, which take no part.
  std::uint64_t mantissa = 0;
  // Five bytes, the most significant first, give 40 bits: the sign above the 39 fraction bits
  // passed below.
  for (int i = 6; i >= 2; --i) mantissa = (mantissa << 8) | b[i];
  double value = std::trunc(mbf_value(mantissa, 39, b[7]));
  if (value <= std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (value >= std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

}  // namespace lintel
