#include "kit/call/sysop_keys.h"

#include "kit/line/local_console.h"
#include "kit/line/status_line.h"
#include "kit/call/errors.h"

// The functions behind the keys come later; every key already resets the input
// error count and brings the status area to the view the key asks for.

SysopKeysState sysop_keys;

void reset_sysop_keys_state() {
  sysop_keys = SysopKeysState{};
}

void sysop_key_read() {
  sysop_key(con_read_key());
}

void sysop_key(std::uint8_t scan_code) {
  error_state.input_error_count = 0;
  std::uint8_t mode = 0;
  switch (scan_code) {
    case 0x47:  // Home: key help
      mode = 1;
      break;
    case 0x49:  // PgUp: conference areas
      mode = 2;
      break;
    case 0x51:  // PgDn: caller details
      mode = 3;
      break;
    default:
      break;
  }
  status_line(mode);
}

void select_activity(char code) {
  if (code == sysop_keys.activity_code) return;
  sysop_keys.activity_code = code;
  status_line(0);
}

void chat_request_check() {}
