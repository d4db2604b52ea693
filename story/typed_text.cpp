/*
 * Filters a text in place by copying its printable bytes into a second one.
 */
#include "story/typed_text.h"

namespace yarnloom {

void keep_printable(Text<255>& s) {
  Text<255> kept;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint8_t c = s[i];
    if (c >= 32 && c != 127) kept.push_back(c);
  }
  s = kept;
}

}  // namespace yarnloom
