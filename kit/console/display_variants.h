// The variant search of display files: ANSI or plain, the caller's language, the caller's
// security level, in the order the board's files are meant to be found.
#pragma once

#include <cstddef>
#include <string_view>

#include "kit/util/text.h"

namespace lintel {

// The names tried for a display file, best first (at most two per suffix, four suffixes).
struct DisplayVariants {
  static constexpr std::size_t kMax = 8;
  Text<65> names[kMax];
  std::size_t count = 0;
};

// The names, from the graphics flag, the language extension and the security level of
// the caller now on line.
DisplayVariants display_variants(std::string_view name);

// The first variant that exists; empty when none does.
Text<65> choose_display_file(std::string_view name);

}  // namespace lintel
