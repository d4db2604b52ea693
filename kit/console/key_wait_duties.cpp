#include "kit/console/key_wait_duties.h"

KeyWaitDuties key_wait_duties;

void register_key_wait_duties(const KeyWaitDuties& duties) {
  key_wait_duties = duties;
}

void reset_key_wait_duties() {
  key_wait_duties = KeyWaitDuties{};
}

namespace {

void run(KeyWaitDuty duty) {
  if (duty != nullptr) duty();
}

}  // namespace

void run_time_limit_duty() {
  run(key_wait_duties.check_time_limit);
}

void run_disconnect_warning_duty() {
  run(key_wait_duties.check_disconnect_warning);
}

void run_call_ending_duty() {
  run(key_wait_duties.check_call_ending);
}
