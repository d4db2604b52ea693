// The host's signals that end a call: SIGHUP (the board's line or the sysop's terminal hung
// up) and SIGTERM (a shutdown).
//
// Contract: platform_catch_call_signals() installs handlers for both where their action is still
// the default (an ignored signal stays ignored). A handler only records the signal and wakes
// the time-slice wait (platform/timeslice.h); the program acts on it where it next takes it.
// The first signal recorded is kept until taken; a second one that arrives while the first is
// still untaken means the program is not getting to it: the terminal is given back and the
// program ends by the signal's default action. Safe to call twice.
#pragma once

#include <cstdint>

enum class HostSignal : std::uint8_t { kNone, kHangUp, kTerminate };

void platform_catch_call_signals();
// The recorded signal, cleared by taking it; kNone when there is none.
HostSignal platform_take_call_signal();
// Back to the actions the signals had before, nothing recorded (for tests).
void platform_release_call_signals();
