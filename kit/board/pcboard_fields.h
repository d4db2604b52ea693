// Field encodings of PCBoard's binary files and the small conversions other parts of the kit
// use to show them: fixed-width texts, flag texts, little-endian words, YYMMDD dates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kit/util/strings.h"
#include "kit/util/text.h"

namespace lintel {

// Fills the bytes with blanks, then copies the first characters of text (cut to 128) into
// them. No length byte is written.
void fixed_field(std::span<char> destination, std::string_view text);

// N bytes of characters, blank-padded on the right, no length byte.
template <std::size_t N>
struct FixedText {
  char bytes[N];

  std::string_view raw() const { return std::string_view(bytes, N); }
  // All N bytes, stripped of trailing characters with codes 0 to 32.
  Text<N> trimmed() const {
    Text<N> t(raw());
    trim_trailing(t);
    return t;
  }
  void set(std::string_view text) { fixed_field(std::span<char>(bytes, N), text); }
};

// Two characters, "-1" for on and " 0" for off; only the first is tested.
using FlagText = FixedText<2>;
inline bool flag_is_on(const FlagText& f) {
  return f.bytes[0] == '-';
}
inline void set_flag(FlagText& f, bool on) {
  f.set(on ? "-1" : " 0");
}

// A 16-bit little-endian integer, read as signed or unsigned.
struct Word16Field {
  std::uint8_t bytes[2];

  std::uint16_t word() const { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }
  std::int16_t int16() const { return static_cast<std::int16_t>(word()); }
  void set(std::uint16_t v) {
    bytes[0] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(v >> 8);
  }
  void set_int16(std::int16_t v) { set(static_cast<std::uint16_t>(v)); }
};

// An 8-byte Microsoft Binary Format double.
struct MbfDoubleField {
  std::uint8_t bytes[8];

  std::span<const std::uint8_t, 8> span() const { return std::span<const std::uint8_t, 8>(bytes); }
};

// The MBF double of a whole number, as PCBoard stores byte counts (for tools and tests).
MbfDoubleField mbf_double_of(std::int32_t value);

static_assert(sizeof(FixedText<25>) == 25);
static_assert(sizeof(Word16Field) == 2 && alignof(Word16Field) == 1);
static_assert(sizeof(MbfDoubleField) == 8);

// Today's date as YYMMDD and as MMDDYY.
Text<6> date_yymmdd();
Text<6> date_mmddyy();
// "YYMMDD" -> "MM-DD-YY": characters 3-4, "-", 5-6, "-", 1-2 (missing characters read as
// nothing).
Text<8> yymmdd_display(const Text<8>& yymmdd);
// The MBF double divided by 1024 (truncated toward zero) followed by "k", cut to 8.
Text<8> kbytes_text(const MbfDoubleField& value);

}  // namespace lintel
