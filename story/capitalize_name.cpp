/*
 * Recases a name in place in one pass, remembering only whether the previous character was a
 * letter.
 */
#include "story/capitalize_name.h"

namespace yarnloom {

namespace {

bool is_ascii_letter(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

void capitalize_name(Text<25>& name) {
  bool after_letter = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    std::uint8_t c = name[i];
    if (!is_ascii_letter(c)) {
      after_letter = false;
      continue;
    }
    // Only letters get here, and the capitals end at 'Z' (90), below 'a' (97), so one comparison
    // tells the case.
    bool upper = c <= 'Z';
    if (after_letter && upper) name.set(i, static_cast<std::uint8_t>(c + ('a' - 'A')));
    if (!after_letter && !upper) name.set(i, static_cast<std::uint8_t>(c - ('a' - 'A')));
    after_letter = true;
  }
}

}  // namespace yarnloom
