// CallInfo: the kit's facts about this call. Start-up fills it from the command line, the
// environment and PCBoard's files; every other part of the kit reads it.
#pragma once

#include <cstdint>

#include "kit/util/heap_text.h"
#include "kit/util/text.h"

namespace lintel {

// Which serial driver the port is driven with.
enum class SerialDriver : std::uint8_t {
  kBios,       // INT 14h services
  kInterrupt,  // the kit's own interrupt-driven driver
};

struct CallInfo {
  Text<20> program_name = "Lintel";
  Text<37> kit_version = "3.40 of 04-01-91";

  // From the command line.
  Text<50> config_path;       // the door configuration file
  Text<50> system_directory;  // PCBoard's directory; "C:\" is kept as "C:"
  char mode_letter = '-';     // first character of the third parameter; 'K' in LOCAL mode
  bool no_paging = false;     // third parameter of two characters whose second is 'G'
  bool local_mode = false;    // last parameter exactly "LOCAL"
  // The system directory, or a name the kit builds in it, did not fit in 50 characters; the
  // cut names are never opened (they could name another file).
  bool system_names_cut = false;
  bool config_path_cut = false;

  // The local flag lives in the call's state (call_state.local), the graphics flag in the
  // console's (output_state.graphics); the start-up takes them from PCBOARD.SYS.
  bool seven_bit_input = false;  // PCBOARD.SYS graphics field "7": the serial port strips bit 7
  SerialDriver serial_driver = SerialDriver::kBios;

  // Paths.
  Text<50> start_directory;            // current directory of the default drive at start-up
  Text<50> door_batch_path;            // system directory + "$DOOR.BAT"
  Text<50> pcboard_sys_path;           // system directory + "PCBOARD.SYS"
  Text<50> command_processor;          // COMSPEC
  HeapText caller_log_path = nullptr;  // PCBOARD.DAT line 30, + node number when networked
  Text<50> debug_capture_path;
  Text<50> resource_path;  // "\$DOOR.RES" after start-up
  Text<50> scratch_name;   // USERS byte 394 in decimal + archive extension
  Text<50> mail_name;

  // The caller, from PCBOARD.SYS ("SYSOP", "SYSOP", "Local", empty in LOCAL mode).
  Text<30> caller_name;
  Text<20> first_name;
  Text<8> speed_text;
  Text<4> language;

  // From the USERS record and PCBOARD.DAT.
  std::int16_t effective_security = 0;  // security level, or the one after expiration
  std::int16_t current_conference = 0;  // always 0 in this program
  std::int16_t highest_conference_number = 0;
};

extern CallInfo call_info;

// Frees the heap texts and puts every field back to its initial value.
void reset_call_info_state();

}  // namespace lintel
