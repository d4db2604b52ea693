/*
 * Holds the one table of registered checks and calls through it; the run functions test no
 * pointer, so the table must be filled before any of them runs.
 */
#include "kit/console/key_wait_duties.h"

namespace lintel {

KeyWaitDuties key_wait_duties;

void reset_key_wait_duties() {
  // All five pointers become null again, so registration must be repeated before the next run.
  key_wait_duties = KeyWaitDuties{};
}

bool key_wait_duties_filled() {
  const KeyWaitDuties& d = key_wait_duties;
  return d.check_time_limit != nullptr && d.check_disconnect_warning != nullptr &&
         d.check_call_ending != nullptr && d.serve_sysop_key != nullptr &&
         d.check_chat_request != nullptr;
}

void run_time_limit_duty() {
  key_wait_duties.check_time_limit();
}

void run_disconnect_warning_duty() {
  key_wait_duties.check_disconnect_warning();
}

void run_call_ending_duty() {
  key_wait_duties.check_call_ending();
}

void run_sysop_key_duty() {
  key_wait_duties.serve_sysop_key();
}

void run_chat_request_duty() {
  key_wait_duties.check_chat_request();
}

}  // namespace lintel
