// The slots of a message about to be shown, kept apart from the expansion so that every
// layer can fill them: the fatal path's messages name their file and numbers through them.
#pragma once

#include <cstdint>

#include "kit/util/text.h"

namespace lintel {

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

void reset_macro_slots();

}  // namespace lintel
