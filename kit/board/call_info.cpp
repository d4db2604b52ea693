/*
 * Defines the shared call facts; the reset frees the caller log path before overwriting its
 * pointer.
 */
#include "kit/board/call_info.h"

namespace lintel {

CallInfo call_info;

void reset_call_info_state() {
  freestr(call_info.caller_log_path);
  call_info = CallInfo{};
}

}  // namespace lintel
