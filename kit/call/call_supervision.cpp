#include "kit/call/call_supervision.h"

#include "kit/console/key_wait_duties.h"
#include "kit/call/call_ending.h"
#include "kit/call/time_limits.h"

void supervise_key_waits() {
  KeyWaitDuties duties;
  duties.check_time_limit = check_time_limit;
  duties.check_disconnect_warning = check_disconnect_warning;
  duties.check_call_ending = check_call_ending;
  register_key_wait_duties(duties);
}
