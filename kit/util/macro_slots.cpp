/*
 * Holds the one shared set of slots; a reset empties them all.
 */
#include "kit/util/macro_slots.h"

namespace lintel {

MacroSlots macro_slots;

void reset_macro_slots() {
  macro_slots = MacroSlots{};
}

}  // namespace lintel
