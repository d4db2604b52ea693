// The sysop's function keys on the local keyboard: the dispatcher, the switches of
// PCBOARD.SYS they toggle, lock-out, dump, time up and down, the key file, the memory report
// and the function-key texts; the activity code the status line shows.
#pragma once

#include <cstdint>

#include "kit/line/status_line.h"

namespace lintel {

struct SysopKeysState {
  bool chat_polling = true;         // chat requests from other nodes are still looked for
  std::int32_t last_chat_poll = 0;  // seconds since midnight of the last look
};

extern SysopKeysState sysop_keys;

void reset_sysop_keys_state();

// What the status line shows of the output switches.
StatusLineSwitches sysop_status_switches();

// An extended local key (code 0) was read: reads its scan code and acts on it.
void sysop_key_read();
// Acts on the scan code, then brings the status area to the key's view: key help for Home,
// conference areas for PgUp, caller details for PgDn, the normal view for every other key.
void sysop_key(std::uint8_t scan_code);

// The caller's security level 0 in the USERS record and the call ended (not in a local call).
void lock_out();
// Closes the key file, or asks for a file whose characters get_key then takes as keys.
void key_file_toggle();
// Free memory on the local screen: "[A" DOS memory "/B" "/R" "/T" "/L" (the overlay figures,
// 0: all the code is resident) "]" stack "/" largest heap block, in bytes.
void memory_report();

}  // namespace lintel
