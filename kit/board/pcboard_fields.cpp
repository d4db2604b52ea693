/*
 * Converts between the kit's values and the encodings of PCBoard's files: blank-padded texts,
 * six-digit dates and Microsoft Binary Format doubles, which mbf_double_of writes and kbytes_text
 * reads.
 */
#include "kit/board/pcboard_fields.h"

#include <algorithm>
#include <cstring>

#include "kit/util/dates.h"
#include "kit/util/numbers.h"

namespace lintel {

void fixed_field(std::span<char> destination, std::string_view text) {
  text = text.substr(0, std::min<std::size_t>(text.size(), 128));
  // Blanks go in first, so a shorter text leaves none of the old bytes behind it.
  std::fill(destination.begin(), destination.end(), ' ');
  std::size_t n = std::min(text.size(), destination.size());
  std::memcpy(destination.data(), text.data(), n);
}

Text<6> date_yymmdd() {
  Text<6> d(year_text());
  d += month_text();
  d += day_text();
  return d;
}

Text<6> date_mmddyy() {
  Text<6> d(month_text());
  d += day_text();
  d += year_text();
  return d;
}

Text<8> yymmdd_display(const Text<8>& yymmdd) {
  std::string_view s = yymmdd.view();
  // substr throws when it starts past the end, hence the test: "9104" has no part(4) and displays
  // as "04--91".
  auto part = [&](std::size_t from) {
    return from < s.size() ? s.substr(from, 2) : std::string_view("");
  };
  Text<8> r(part(2));
  r += '-';
  r += part(4);
  r += '-';
  r += part(0);
  return r;
}

Text<8> kbytes_text(const MbfDoubleField& value) {
  std::int32_t k = mbf_double_long(value.span()) / 1024;
  Text<8> r(long_text(k));
  r += 'k';
  return r;
}

MbfDoubleField mbf_double_of(std::int32_t value) {
  MbfDoubleField f{};
  if (value == 0) return f;  // exponent 0 is the value 0
  bool negative = value < 0;
  // Widened to 64 bits before negating, because the magnitude of -2147483648 does not fit in 32
  // signed bits.
  std::uint64_t magnitude = negative ? 0ull - static_cast<std::int64_t>(value) : value;
  // Becomes the index of the highest set bit; the loop ends because 0 was returned earlier. For 3,
  // top is 1 and the fraction is 1 << 54, so byte 6 is 0x40 and byte 7 is 130; for -3, byte 6 is
  // 0xC0.
  int top = 63;
  while (!(magnitude >> top)) --top;
  // 55 fraction bits below the implied leading 1; the sign sits in bit 7 of byte 6.
  std::uint64_t fraction = (magnitude - (1ull << top)) << (55 - top);
  for (int i = 0; i < 7; ++i) f.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * i));
  if (negative) f.bytes[6] |= 0x80;
  f.bytes[7] = static_cast<std::uint8_t>(top + 129);
  return f;
}

}  // namespace lintel
