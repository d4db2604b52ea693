/*
 * Defines the shared call flags, which the reset restores by assigning a default CallState.
 */
#include "kit/board/call_state.h"

namespace lintel {

CallState call_state;

void reset_call_state() {
  call_state = CallState{};
}

}  // namespace lintel
