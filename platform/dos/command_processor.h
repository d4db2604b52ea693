// DOS function 4Bh for the sysop's shell: the command processor run as a child program with an
// empty command tail, the parent waiting for it.
//
// Contract:
// - program is a host path (COMSPEC as the kit found it, resolved); when it is empty the
//   sysop's $SHELL runs, and without that /bin/sh.
// - The child gets the host terminal: the console lends it (TerminalLoan below)
//   and takes it back when the child has ended. It inherits no descriptor beyond 0, 1 and 2
//   (the caller's line stays the door's alone) and has Ctrl-C and the other signals as a
//   program started from the shell would have them.
// - Without a host terminal the child is not started: the standard handles may then be the
//   caller's line, which must never reach a shell. Tests may allow it with
//   platform_command_processor_allow_headless_for_test; the child then reads and writes
//   /dev/null.
// - While the child runs the program sleeps in the one wait until the child ends (a pidfd in
//   the wait's descriptors), waking only for what the wait serves meanwhile: the virtual PC
//   goes on taking what arrives on the caller's line (nothing is sent to it meanwhile).
// - Returns the child's exit status (128 + the signal that ended it), or -1 when it could
//   not be started (no terminal, no such program, no process to run it in).
#pragma once

#include <string_view>

int platform_run_command_processor(std::string_view program);

// How the host terminal is lent to the child and taken back: the screen, which sits above the
// DOS services, registers it when it has a terminal. Without one (both null) there is no
// terminal to lend.
struct TerminalLoan {
  bool (*lend)() = nullptr;
  void (*take_back)() = nullptr;
};
void platform_set_terminal_loan(TerminalLoan loan);

void platform_command_processor_allow_headless_for_test(bool allow);
