// Macro expansion: colour names, facts about the caller and the board,
// parameter slots and action tokens inside texts shown to the caller.
#pragma once

#include <cstdint>

#include "kit/util/text.h"

// The parameter slots: the code about to show a message that holds $2$ ...
// $8S$ fills them first. They keep their values until the next assignment.
struct MacroSlots {
  Text<128> slot2;             // $2$
  Text<128> slot3;             // $3$ file names, words the caller typed, names
  Text<128> slot4;             // $4$
  std::uint16_t slot5 = 0;     // $5W$
  std::uint16_t slot6 = 0;     // $6W$
  std::int32_t slot7 = 0;      // $7L$
  std::uint8_t slot8[4] = {};  // $8S$, a Microsoft Binary Format single
};

extern MacroSlots macro_slots;

void reset_macro_state();

// Who wrote a text. The kit's and the sysop's own texts get every token. Text a caller
// wrote (story titles, story texts) reaches other callers: there the tokens that show the
// host's paths ($@$, $PLAY$) and the slots $2$ to $4$ (file names of the last report)
// show nothing, and @WAIT@ asks the More prompt instead, so that No always leaves.
enum class TextSource : std::uint8_t { sysop, caller };

// Replaces the macro tokens of s in place (the result is cut at 255).
// Action tokens (@CLS@'s line counter, @MORE@, @WAIT@, @BEEP@, $NONSTOP$)
// act while the text is expanded, before any of it is sent.
void expand_macros(Text<255>& s, TextSource source = TextSource::sysop);
