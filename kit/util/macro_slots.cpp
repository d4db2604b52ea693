#include "kit/util/macro_slots.h"

MacroSlots macro_slots;
