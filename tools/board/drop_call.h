// `dropfile DIR FILE`: the door run for a Linux BBS from its DOOR32.SYS, DOOR.SYS or
// DORINFOn.DEF. The
// board directory DIR (made by `init`) holds the door's files and one USERS file for the
// callers the BBS sends; each call gets its node's directory DIR/NODEn with PCBOARD.DAT and
// PCBOARD.SYS, and the door then runs on the drop file's line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/board/drop_file.h"

namespace yarnloom_board {

struct DropCallOptions {
  bool use_alias = false;          // the caller's handle, not the real name, is their name here
  std::string line;                // overrides the line the drop file gives (an LTL_COM1 setting)
  std::string connect;             // HOST:PORT: the line is a TCP connection to the BBS there
  std::string line_options;        // appended to the setting of that connection, e.g. ",telnet"
  std::optional<int> sysop_level;  // see door_security_level(); unset: the kind's default
  std::optional<int> node;         // overrides the drop file's node
  int first_node = 1;              // the door's node for the BBS's node 1
  std::string door;                // the door program; see door_program()
  std::string mode;                // the door's third parameter, if any
  bool run = true;                 // false: write the files only
};

struct DropCallSetup {
  std::filesystem::path node_dir;
  int node = 0;
  std::string name;          // the caller's USERS name
  std::uint16_t record = 0;  // the caller's USERS record
  std::string line;          // the LTL_COM1 setting, "" for a local call
  std::string error;         // empty when the call can go ahead
};

// Finds the caller's USERS record by name (adding one on the first call, with the level the
// BBS gives as door_security_level() maps it, which later calls bring up to date), then
// writes the node's files.
DropCallSetup prepare_drop_file_call(const std::filesystem::path& board, const DropFileCall& call,
                                     const DropCallOptions& options);

// Reads the drop file, prepares the call and replaces this process with the door. Returns
// only on an error (1, after a message on stderr: stdout may be the caller's line).
int run_drop_file_call(const std::filesystem::path& board, const std::filesystem::path& drop_file,
                       const DropCallOptions& options);

}  // namespace yarnloom_board
