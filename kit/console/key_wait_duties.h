// What the key wait does for the layers above it: the time limit, the disconnect warnings, the
// host's signals and the sysop's console are theirs, so they register their checks here at
// start-up (each fills its fields) and the key wait calls them without knowing them. Every
// duty must be filled in; the call's own flags (activity, chat) are read from call_state.
#pragma once

namespace lintel {

using KeyWaitDuty = void (*)();

struct KeyWaitDuties {
  KeyWaitDuty check_time_limit = nullptr;          // every pass of the key wait, every More prompt
  KeyWaitDuty check_disconnect_warning = nullptr;  // the line editor, before each key
  KeyWaitDuty check_call_ending = nullptr;         // every pass: a call ended from outside
  KeyWaitDuty serve_sysop_key = nullptr;     // a local extended key: reads and serves its code
  KeyWaitDuty check_chat_request = nullptr;  // line input, before it reads
};

extern KeyWaitDuties key_wait_duties;

void reset_key_wait_duties();
// Whether every duty is filled in: one left empty is a wiring fault.
bool key_wait_duties_filled();

void run_time_limit_duty();
void run_disconnect_warning_duty();
void run_call_ending_duty();
void run_sysop_key_duty();
void run_chat_request_duty();

}  // namespace lintel
