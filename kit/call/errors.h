// Error reporting: the one fatal path that logs to "$door.err" and ends with exit code 99,
// the run-time error hook, the checked record reads and writes, and the small recoverable
// reports (not understood, repeated unusable answers).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kit/files/fatal_error.h"
#include "kit/util/text.h"
#include "platform/runtime.h"


struct ErrorState {
  ExitProc saved_exit_proc = nullptr;  // the exit procedure that was there before the kit's
  std::uint16_t input_error_count = 0;
};

extern ErrorState error_state;

// Ctrl-Break off, the kit's exit hook in front of the chain, critical errors left to DOS.
void install_error_hooks();

// The whole fatal path, which fatal_error (kit/files/fatal_error.h) hands its message to.
[[noreturn]] void take_fatal_path(std::string_view message);



// "(answer) not understood.  Type ..." for a command letter that is not on the menu.
void not_understood();
// Counts an unusable answer; at `limit` the call ends with "Excessive Input Errors!".
// A limit below 1 resets the counter.
void count_input_error(std::uint16_t limit);
// Up to 15 seconds for the sysop to read the screen; a local key ends it and stays unread.
void fifteen_second_pause();

void reset_error_state();
