// Small operations on texts: trimming, upper-casing, filling to a width, replacing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/util/text.h"

namespace lintel {

// Removes characters with codes 0 to 32 (control characters and blanks) from the end, in place.
template <std::size_t N>
void trim_trailing(Text<N>& s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] <= 32) --n;
  s.truncate(n);
}

// Removes characters with codes 0 to 32 from the start, in place.
template <std::size_t N>
void trim_leading(Text<N>& s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] <= 32) ++n;
  s.erase(0, n);
}

// a to z become A to Z, in place; no other character changes.
template <std::size_t N>
void upper_case(Text<N>& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 'a' && s[i] <= 'z') s.set(i, static_cast<std::uint8_t>(s[i] - 'a' + 'A'));
  }
}

// Exactly width characters (width capped at 80; empty for 0 or less): s left-aligned, filled
// with blanks or cut.
Text<80> pad_text(const Text<80>& s, int width);

// Replaces old_text by new_text at most 10 times, each time searching from the start, in place.
// An empty old_text replaces nothing.
void replace_text(Text<255>& s, const Text<128>& old_text, const Text<128>& new_text);
// Narrower texts are worked on as a copy of up to 255 characters, then cut to their own width.
template <std::size_t N>
void replace_text(Text<N>& s, const Text<128>& old_text, const Text<128>& new_text) {
  Text<255> work(s.view());
  replace_text(work, old_text, new_text);
  s = work;
}

// 1-based position of the first c in s, 0 if none.
std::size_t char_pos(char c, std::string_view s);

// True if a and b have a set bit in common.
inline bool bits_set(std::uint8_t a, std::uint8_t b) {
  return (a & b) != 0;
}

}  // namespace lintel
