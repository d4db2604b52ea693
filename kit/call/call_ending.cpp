/*
 * Turns a pending host signal, or the loss of the local screen, into call_state.call_ended. Each
 * check takes one signal and handles it before looking at the screen. Messages are written before
 * the flag is set, and a call that has already ended gets none.
 */
#include "kit/call/call_ending.h"

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/call/closing.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "platform/screen/text_screen.h"
#include "platform/time/host_signals.h"

namespace lintel {

namespace {

void end_for_hang_up() {
  // The sysop's own terminal hanging up sends the same signal; under a remote call that only
  // takes the local screen away.
  if (!call_info.local_mode && platform_screen_host_lost()) return;
  if (!call_state.call_ended && !call_state.closing_marker && !call_info.local_mode &&
      (call_info.mode_letter == '-' || call_info.mode_letter == 'N')) {
    newline();
    show_and_log("Carrier Lost ...", true);
  }
  call_state.call_ended = true;
}

void end_for_shutdown() {
  if (!call_state.call_ended) {
    newline();
    show_and_log("Automatic Disconnect Completed!", false);
  }
  call_state.call_ended = true;
}

}  // namespace

void check_call_ending() {
  switch (platform_take_call_signal()) {
    case HostSignal::kHangUp:
      end_for_hang_up();
      break;
    case HostSignal::kTerminate:
      end_for_shutdown();
      break;
    case HostSignal::kNone:
      break;
  }
  // Polled apart from the signals, so a local call ends with its screen even if no signal was
  // taken.
  if (call_info.local_mode && !call_state.call_ended && platform_screen_host_lost()) {
    call_state.call_ended = true;
  }
}

}  // namespace lintel
