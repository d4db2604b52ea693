/*
 * Forwards to the platform's signal hold and keeps no nesting count itself.
 */
#include "kit/call/critical_section.h"

#include "platform/time/host_signals.h"

namespace lintel {

void begin_critical_section() {
  platform_hold_call_signals();
}

void end_critical_section() {
  platform_end_call_signal_hold();
}

}  // namespace lintel
