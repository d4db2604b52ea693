// The drop files today's Linux BBSes write for a native door: DOOR32.SYS (11 lines),
// DOOR.SYS (52 lines) and DORINFOn.DEF (13 lines), read leniently (CR LF or LF, trailing
// blanks, a UTF-8 byte-order mark, short files past the lines the door needs), and the line
// the door then talks on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yarnloom_board {

enum class DropFileKind { kDoor32Sys, kDoorSys, kDorinfo };

// The facts of one call that a drop file gives.
struct DropFileCall {
  DropFileKind kind = DropFileKind::kDoor32Sys;
  bool local = false;      // the caller is at the board's own keyboard
  int line_type = 0;       // DOOR32.SYS: 0 local, 1 serial, 2 telnet, above that a socket
  int handle = 0;          // the descriptor the door inherits; 0 or -1 for stdin/stdout
  std::string speed;       // connect speed as PCBOARD.SYS shows it: "Local" or digits
  std::string board_name;  // DOOR32.SYS line 4; empty for DOOR.SYS
  std::string real_name;   // CP437, printable characters only (see parse_drop_file)
  std::string alias;       // likewise; empty when the file gives none
  std::string city;        // DOOR.SYS and DORINFOn.DEF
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

// Reads any of the kinds, told apart by their contents: a fourth line "COMn" is a
// DORINFOn.DEF, a first line beginning "COM" a DOOR.SYS, anything else a DOOR32.SYS. The
// name the file was found under gives a DORINFOn.DEF its node (DORINFO1.DEF node 1, and
// DORINFOA.DEF node 10 on to DORINFOZ.DEF node 35); node 1 otherwise. Texts are code page
// 437, as the door keeps them: a text that is valid UTF-8 with characters past ASCII is
// taken as UTF-8 and turned into CP437, "?" for a character that has no printable CP437
// form.
DropFileResult parse_drop_file(std::string_view bytes, std::string_view file_name = "");

// The LTL_COM1 setting for the call's line, or "" for a local call: the inherited
// descriptor, with the telnet option for a DOOR32.SYS telnet socket. A caller on stdin and
// stdout (handle 0 or -1, a handle that is not open in this process, and every remote
// DOOR.SYS and DORINFOn.DEF call) is fd:0 without telnet: the board that runs a stdio door
// speaks telnet to the caller itself.
std::string drop_file_line_setting(const DropFileCall& call, bool handle_open);

// The level for the door's USERS. The door lets only level 110 delete stories, so a BBS's
// sysops (at or above sysop_level) become 110, and a caller below them whose BBS level is
// 110 becomes 109: nobody the BBS does not count as its sysop gets the sysop's commands.
// A sysop_level of 0 keeps every level as the BBS gives it.
std::uint8_t door_security_level(std::uint8_t bbs_level, int sysop_level);
// The sysop level taken when none is given: 255 for DOOR32.SYS and DORINFOn.DEF (BBSes that
// write them give their sysop the highest level), 0 for DOOR.SYS, whose PCBoard-like boards
// keep the door's own 110.
int default_sysop_level(DropFileKind kind);

}  // namespace yarnloom_board
