// Error reporting: the one fatal path that logs to "$door.err" and ends with exit code 99, and
// the run-time error hook. (The checked record reads sit with the file layer's fatal_error.h;
// the answers the door cannot use with the console's input_errors.h.)
#pragma once

#include <string_view>

#include "kit/console/input_errors.h"  // the input error count, which every sysop key resets
#include "kit/files/fatal_error.h"

namespace lintel {

// Ctrl-Break off, the kit's exit hook in front of the chain, critical errors left to DOS.
void install_error_hooks();

// The whole fatal path, which fatal_error (kit/files/fatal_error.h) hands its message to.
[[noreturn]] void take_fatal_path(std::string_view message);

// Up to 15 seconds for the sysop to read the screen; a local key ends it and stays unread.
void fifteen_second_pause();

void reset_error_state();

}  // namespace lintel
