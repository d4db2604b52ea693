// What the key wait does for the layers above it: the time limit, the disconnect warnings and
// the host's signals are theirs, so they register their checks here at start-up and the key
// wait calls them without knowing them. An unregistered duty is skipped.
#pragma once

using KeyWaitDuty = void (*)();

struct KeyWaitDuties {
  KeyWaitDuty check_time_limit = nullptr;          // every pass of the key wait, every More prompt
  KeyWaitDuty check_disconnect_warning = nullptr;  // the line editor, before each key
  KeyWaitDuty check_call_ending = nullptr;         // every pass: a call ended from outside
};

extern KeyWaitDuties key_wait_duties;

void register_key_wait_duties(const KeyWaitDuties& duties);
void reset_key_wait_duties();

void run_time_limit_duty();
void run_disconnect_warning_duty();
void run_call_ending_duty();
