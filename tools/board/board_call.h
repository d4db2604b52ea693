// `call DIR USER [options]`: PCBOARD.SYS for one caller, then the door run on it the way
// PCBoard's batch file runs it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "kit/board/pcboard_sys.h"
#include "kit/board/pcboard_users.h"

namespace yarnloom_board {

using namespace lintel;

struct CallOptions {
  std::string speed = "38400";                 // connect speed text, or "Local"
  char graphics = 'Y';                         // 'Y', 'N' or '7'
  std::int16_t minutes = 60;                   // minutes allowed for this call
  std::optional<std::uint16_t> logon_minutes;  // minutes after midnight; now when not given
  std::string language;                        // language extension, e.g. ".FR"
  std::string record_field;    // overrides the record number: a number, or two raw characters
  std::size_t sys_size = 144;  // bytes written: 128 to 1144 (a tail of 'T' after 144)
  std::string mode;            // the door's third parameter, if any
  std::string door;            // the door program; found by door_program() when empty
  bool run = true;             // false: write PCBOARD.SYS only
  // A Unix socket the caller listens on: connected to and given to the door as COM1's line
  // (LTL_COM1=fd:N), the way a board hands a caller's socket to a native door.
  std::string connect;
  std::string line_options;        // appended to the line setting, e.g. ",telnet" or ",utf8"
  std::filesystem::path door_dir;  // the door's current directory; the board directory if empty
};

// The PCBOARD.SYS block for the caller with record number `number`.
PcboardSysBlock call_block(const UserRecord& user, std::uint16_t number,
                           const CallOptions& options);

// The bytes --record-field puts into the record-number field: a number from 0 to 65535 as a
// word, any other text as its first two characters (blank-padded). Nothing for a larger number.
std::optional<std::array<std::uint8_t, 2>> record_field_bytes(const std::string& value);

// The door program: --door, else YARNLOOM_BIN, else yarnloom next to this program, else
// ../release/yarnloom from here. A path is made absolute, because the door runs from the board
// directory; a bare name is looked up on PATH when the door is started.
std::string door_program(const std::string& from_option);

// Writes PCBOARD.SYS, runs the door in dir and returns its exit code (1 on a setup error).
int run_call(const std::filesystem::path& dir, const std::string& user, const CallOptions& options);

}  // namespace yarnloom_board
