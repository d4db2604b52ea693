/*
 * Compacts a caller's text in place by dropping control bytes, then expands its macros, so colours
 * that expansion adds survive.
 */
#include "kit/console/caller_text.h"

#include <cstddef>

#include "kit/console/macros.h"

namespace lintel {

void drop_raw_controls(Text<255>& s) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint8_t c = s[i];
    if (!is_raw_control(c)) s.set(kept++, c);
  }
  s.truncate(kept);
}

void expand_caller_text(Text<255>& s) {
  drop_raw_controls(s);
  expand_macros(s, TextSource::caller);
}

}  // namespace lintel
