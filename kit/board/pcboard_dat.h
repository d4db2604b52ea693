// PCBOARD.DAT: PCBoard's configuration, one value per line, read once at start-up.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/util/heap_text.h"
#include "kit/util/text.h"

namespace lintel {

// The values the kit takes from PCBOARD.DAT, by line number. Line 30 (the caller log) goes to
// CallInfo's caller log path. Heap texts are owned here and freed by reset.
struct BoardConfig {
  bool untested_version = false;           // line 1: characters 21-22 are not "14"
  HeapText sysop_name = nullptr;           // 2
  bool local_graphics = false;             // 5: graphics for a LOCAL-mode run
  HeapText users_path = nullptr;           // 29
  HeapText file_security_path = nullptr;   // 33
  HeapText node_status_path = nullptr;     // 41
  HeapText logoff_display_file = nullptr;  // 47
  std::uint8_t com_port = 0;               // 52: 0 for none, 1 for COM1 ...
  HeapText offhook_command = nullptr;      // 56: takes the modem off-hook
  bool ignore_cts = false;                 // 57: send without waiting for CTS
  bool offhook_after_call = false;         // 61: after a call that ended in the door
  bool accept_all_input = false;           // 71: the key filter passes everything
  bool exit_to_dos = false;                // 78: after a call that ended in the door
  bool apply_expiration = false;           // 81
  bool esc_in_line_input = false;          // 82: treatment of Esc in line input
  std::int16_t keyboard_timeout = 0;       // 89: minutes, 0 for none
  bool networked = false;                  // 90
  HeapText node_number = nullptr;          // 91
  std::int16_t chat_check_seconds = 0;     // 93
  HeapText board_name = nullptr;           // 94
  Text<4> archive_extension = ".ZIP";      // 96
  HeapText sysop_texts[10] = {};           // 97-106: Shift-F1 to Shift-F10
  Text<12> default_colour;                 // 111 ";" 110 ("1" on line 111 reads "0;1")
  bool event_set = false;                  // 112
  Text<7> event_time;                      // 113: HH:MM
  std::int16_t event_minutes_before = 0;   // 114
  bool event_keeps_time = false;           // 116: do not shorten callers' time
  std::int16_t printer_number = 0;         // 119: 1 for LPT1, 0 for none
};

extern BoardConfig board_config;

void reset_board_config_state();

// The COM port of line 52: 0 when its fourth character is 'E' (NONE) or it is shorter than
// four characters or that character is no digit, otherwise the digit's value.
std::uint8_t com_port_of_line(const Text<255>& line);

// Line 111, ";", line 110, cut to 12; a line 111 of exactly "1" reads "0;1".
Text<12> default_colour_of(const Text<255>& line111, const Text<255>& line110);

// Reads the file into config (freeing what it held) and appends the node number to CallInfo's
// caller log path on a networked board. False when the file cannot be opened. Reports nothing.
bool read_board_config_file(const Text<65>& path, BoardConfig& config);

// Reads PCBOARD.DAT of the system directory: the version warning and the default colour go to
// the local screen; a file that cannot be opened ends the program.
void load_board_config();

}  // namespace lintel
