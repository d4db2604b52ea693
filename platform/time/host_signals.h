// The host's signals that end a call: SIGHUP (the board's line or the sysop's terminal hung
// up) and SIGTERM (a shutdown).
//
// Contract: platform_catch_call_signals() installs handlers for both where their action is still
// the default (an ignored signal stays ignored). A handler only records the signal and wakes
// the time-slice wait (platform/timeslice.h); the program acts on it where it next takes it.
// The first signal recorded is kept until taken; later ones are noted but add nothing.
//   Holds. Between platform_hold_call_signals() and platform_end_call_signal_hold() (they
// nest) a signal is recorded but not handed out, and never ends the program: the work that
// holds them (a save, the closing) completes, then the program takes the signal. The closing
// holds them until the program ends.
//   A stuck program. A further signal that comes while the recorded one has waited untaken
// for at least kStuckProgramBoundMs (on the monotonic clock; counted from the last hold's end
// if that is later), with nothing holding them, means the program is not getting to its key
// waits or its closing: the terminal is given back and the program ends by the signal's
// default action. A signal taken (and perhaps set aside, as the sysop's own terminal hanging
// up under a remote call is) starts nothing. Safe to call twice.
#pragma once

#include <cstdint>

enum class HostSignal : std::uint8_t { kNone, kHangUp, kTerminate };

constexpr std::int64_t kStuckProgramBoundMs = 5000;

void platform_catch_call_signals();
// The recorded signal, cleared by taking it; kNone when there is none or signals are held.
HostSignal platform_take_call_signal();
// Whether a signal is recorded and not yet taken, held or not: a long wait for the line can
// give up at once, since the call is about to end.
bool platform_call_signal_pending();
void platform_hold_call_signals();
void platform_end_call_signal_hold();
// What gives the host terminal back before a stuck program ends: the screen, which sits above
// time, registers it when it takes the terminal. Called from the signal handler, so it must
// make async-signal-safe calls only. Null: nothing to give back.
void platform_set_terminal_give_back(void (*give_back)());
// Back to the actions the signals had before, nothing recorded or held (for tests).
void platform_release_call_signals();
