#include "kit/board/call_state.h"

CallState call_state;

void reset_call_state() {
  call_state = CallState{};
}
