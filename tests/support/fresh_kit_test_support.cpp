/*
 * Leaves the whole reset to reset_kit_state(), adding no step of its own.
 */
#include "tests/support/fresh_kit_test_support.h"

#include "kit/call/kit_state.h"

namespace lintel {

void reset_whole_kit_for_test() {
  reset_kit_state();
}

}  // namespace lintel
