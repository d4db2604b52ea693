/*
 * Fills key_wait_duties with the call's three checks, so the key wait can reach them through that
 * table.
 */
#include "kit/call/call_supervision.h"

#include "kit/call/call_ending.h"
#include "kit/call/time_limits.h"
#include "kit/console/key_wait_duties.h"

void supervise_key_waits() {
  key_wait_duties.check_time_limit = check_time_limit;
  key_wait_duties.check_disconnect_warning = check_disconnect_warning;
  key_wait_duties.check_call_ending = check_call_ending;
}
