#include "kit/console/key_wait_duties.h"

#include "kit/line/local_console.h"

KeyWaitDuties key_wait_duties;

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

void run_sysop_key_duty() {
  if (key_wait_duties.serve_sysop_key != nullptr) {
    key_wait_duties.serve_sysop_key();
  } else {
    con_read_key();
  }
}

void run_chat_request_duty() {
  run(key_wait_duties.check_chat_request);
}

bool sysop_chat_active() {
  return key_wait_duties.chat_active != nullptr && key_wait_duties.chat_active();
}

char current_activity() {
  return key_wait_duties.current_activity != nullptr ? key_wait_duties.current_activity() : '0';
}

void reselect_activity(char code) {
  if (key_wait_duties.set_activity != nullptr) key_wait_duties.set_activity(code);
}
