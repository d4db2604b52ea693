// The sysop's function keys on the local keyboard and the activity code the
// status line shows. Only what the console needs is here so far.
#pragma once

#include <cstdint>

struct SysopKeysState {
  char activity_code = '0';  // '0' to '[': what the kit is doing
  bool chat_active = false;  // sysop chat runs: not keyboard inactivity
};

extern SysopKeysState sysop_keys;

void reset_sysop_keys_state();

// An extended local key (code 0) was read: reads its scan code and acts on it.
void sysop_key_read();
void sysop_key(std::uint8_t scan_code);
void select_activity(char code);
// Looks for chat requests from other nodes.
void chat_request_check();
