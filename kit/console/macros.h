// Macro expansion: colour names, facts about the caller and the board,
// parameter slots and action tokens inside texts shown to the caller.
#pragma once

#include <cstdint>

#include "kit/util/macro_slots.h"
#include "kit/util/text.h"

namespace lintel {

// Who wrote a text. The kit's and the sysop's own texts get every token. Text a caller
// wrote (story titles, story texts) reaches other callers: there it may colour itself and
// name the reader, but the tokens that show the host's paths ($@$, $PLAY$), the slots $2$ to
// $4$ (file names of the last report) and the actions that clear, move, beep, pause or change
// paging (@CLS@, $CLREOL$, @BEEP@, @WAIT@, @MORE@, $NONSTOP$) show nothing and do nothing.
//
// In every text, the fields a caller chose (names, city, phones) and the slots are put in
// verbatim: never scanned for tokens, and the fields without their control bytes.
enum class TextSource : std::uint8_t { sysop, caller };

// Replaces the macro tokens of s in place (the result is cut at 255).
// Action tokens (@CLS@'s line counter, @MORE@, @WAIT@, @BEEP@, $NONSTOP$)
// act while the text is expanded, before any of it is sent.
void expand_macros(Text<255>& s, TextSource source = TextSource::sysop);

}  // namespace lintel
