// Environment switches.
#pragma once

#include "kit/util/text.h"

namespace lintel {

// True if the variable's value, upper-cased, is exactly "ON".
bool env_flag_on(const Text<20>& var);

}  // namespace lintel
