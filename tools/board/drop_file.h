// The drop files today's Linux BBSes write for a native door: DOOR32.SYS (11 lines) and
// DOOR.SYS (52 lines), read leniently (CR LF or LF, trailing blanks, short files past the
// lines the door needs), and the line the door then talks on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class DropFileKind { kDoor32Sys, kDoorSys };

// The facts of one call that a drop file gives.
struct DropFileCall {
  DropFileKind kind = DropFileKind::kDoor32Sys;
  bool local = false;      // the caller is at the board's own keyboard
  int line_type = 0;       // DOOR32.SYS: 0 local, 1 serial, 2 telnet, above that a socket
  int handle = 0;          // the descriptor the door inherits; 0 for stdin/stdout
  std::string speed;       // connect speed as PCBOARD.SYS shows it: "Local" or digits
  std::string board_name;  // DOOR32.SYS line 4; empty for DOOR.SYS
  std::string real_name;   // printable characters only, as written
  std::string alias;       // likewise; empty when the file gives none
  std::string city;        // DOOR.SYS only
  std::uint8_t level = 0;  // the board's level, 255 at most
  std::int16_t minutes = 0;
  char graphics = 'N';  // PCBOARD.SYS's field: 'Y' ANSI, 'N' none, '7' seven-bit
  int node = 1;
  std::optional<std::uint8_t> page_length;
  std::optional<bool> expert;
};

struct DropFileResult {
  std::optional<DropFileCall> call;
  std::string error;  // names the line that is missing or cannot be read
};

// Reads either kind: a first line beginning "COM" is a DOOR.SYS.
DropFileResult parse_drop_file(std::string_view bytes);

// The LTL_COM1 setting for the call's line, or "" for a local call: the inherited
// descriptor, with the telnet option for a DOOR32.SYS telnet socket. A caller on stdin and
// stdout (handle 0, and every remote DOOR.SYS call) is fd:0 without telnet: the board that
// runs a stdio door speaks telnet to the caller itself.
std::string drop_file_line_setting(const DropFileCall& call);
