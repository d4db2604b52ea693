// Text that callers wrote (story titles, story texts) on its way to another caller's screen:
// it may colour itself and name the reader through macro tokens, but its own bytes never
// steer the reader's terminal.
#pragma once

#include <cstdint>

#include "kit/util/text.h"

namespace lintel {

// The raw control bytes: 00h to 1Fh but the tab. ESC begins sequences that move the cursor,
// clear or reprogram the terminal; CR, BS, FF, VT and LF move the cursor over text already
// shown; the rest are no text either. The tab only moves forward over blanks, so plain text
// keeps it. DEL and 80h to FFh are CP437 glyphs, text like any letter.
constexpr bool is_raw_control(std::uint8_t c) {
  return c < 0x20 && c != '\t';
}

// Removes the raw control bytes of s.
void drop_raw_controls(Text<255>& s);

// A caller-written text made ready to show: its raw control bytes dropped, then its tokens
// expanded as caller text. The colours that tokens bring in are the only sequences in it.
void expand_caller_text(Text<255>& s);

}  // namespace lintel
