#include "kit/call/closing.h"

#include <cstring>

#include "kit/line/serial_port.h"
#include "kit/line/status_line.h"
#include "kit/console/input.h"
#include "kit/board/call_info.h"
#include "kit/board/pcboard_sys.h"
#include "kit/board/pcboard_users.h"
#include "kit/call/startup.h"
#include "platform/runtime.h"

ClosingState closing_state;

namespace {

// Bytes 9 to 127 of PCBOARD.SYS hold the caller's facts; bytes 0 to 8 are the switches and
// the sysop request, which PCBoard keeps across calls.
constexpr std::size_t kCallerFactsStart = 9;
constexpr std::size_t kCallerFactsEnd = 127;

void blank_caller_facts() {
  auto* block = reinterpret_cast<std::uint8_t*>(&pcboard_sys.block);
  std::memset(block + kCallerFactsStart, ' ', kCallerFactsEnd - kCallerFactsStart + 1);
}

}  // namespace

void kit_close() {
  if (!call_info.local_mode && input.call_ended) {
    logoff_accounting();
    // Hanging up the modem, and taking it off-hook after an event, come with the serial
    // port driver.
  }

  save_user_record();

  if (call_info.local_mode) {
    status_remove();
  } else {
    if (input.call_ended) blank_caller_facts();
    save_pcboard_sys();
  }

  com_close();
  close_debug_capture();
  halt(0);
}

void logoff_accounting() {
  // The caller's logoff (minutes used, the Off line, the event hand-over) is not done here
  // yet; from now on the carrier watch stays quiet.
  closing_state.closing_marker = true;
}

void reset_closing_state() {
  closing_state = ClosingState{};
}
