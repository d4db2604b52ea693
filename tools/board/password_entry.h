// The new password for `user passwd`, never from the command line (where ps and the shell's
// history show it): from the terminal without echo, asked twice, or one line of stdin when
// stdin is not a terminal (a script's pipe).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace yarnloom_board {

// The password as typed (upper-cased as PCBoard keeps it), or nothing with the reason in
// `error` (the two entries differ, end of input, the terminal cannot be read).
std::optional<std::string> read_new_password(std::FILE* in, std::string& error);

}  // namespace yarnloom_board
