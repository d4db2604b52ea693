// What the key wait does for the layers above it: the time limit, the disconnect warnings, the
// host's signals and the sysop's console are theirs, so they register their checks here at
// start-up (each fills its fields) and the key wait calls them without knowing them. An
// unregistered duty is skipped.
#pragma once

using KeyWaitDuty = void (*)();

struct KeyWaitDuties {
  KeyWaitDuty check_time_limit = nullptr;          // every pass of the key wait, every More prompt
  KeyWaitDuty check_disconnect_warning = nullptr;  // the line editor, before each key
  KeyWaitDuty check_call_ending = nullptr;         // every pass: a call ended from outside
  KeyWaitDuty serve_sysop_key = nullptr;     // a local extended key: reads and serves its code
  KeyWaitDuty check_chat_request = nullptr;  // line input, before it reads
  bool (*chat_active)() = nullptr;           // the sysop chats: not inactivity
  char (*current_activity)() = nullptr;      // what the status line shows the caller doing
  void (*set_activity)(char code) = nullptr;
};

extern KeyWaitDuties key_wait_duties;

void reset_key_wait_duties();

void run_time_limit_duty();
void run_disconnect_warning_duty();
void run_call_ending_duty();
// Without a sysop's console the extended key's code is read and dropped.
void run_sysop_key_duty();
void run_chat_request_duty();
bool sysop_chat_active();
char current_activity();
void reselect_activity(char code);
