// `show DIR`: PCBOARD.SYS and one USERS record, decoded field by field.
#pragma once

#include <filesystem>
#include <string>

namespace yarnloom_board {

// The USERS record shown: `record` (from 1) when not 0, else the user named `user` when not
// empty, else the record PCBOARD.SYS names (or record 1). Returns 0, or 1 after a message.
int show_board(const std::filesystem::path& dir, unsigned record, const std::string& user);

}  // namespace yarnloom_board
