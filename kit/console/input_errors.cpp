/*
 * Tells the caller an answer was not understood and keeps the shared count of unusable answers,
 * which ends the call on reaching the limit passed in; a limit of 0 starts the count again.
 */
#include "kit/console/input_errors.h"

#include "kit/board/call_state.h"
#include "kit/board/pcboard_users.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/util/macro_slots.h"

namespace lintel {

ErrorState error_state;

void not_understood() {
  newline();
  macro_slots.slot3 = input_state.input_word;
  display("($3$) not understood.  Type ");
  if (user_record.expert == 'Y') display("(X) for menu, ");
  display_line("(?) for help.");
  // Words stacked behind the refused one go too, so they cannot answer later prompts.
  input_state.command_line.clear();
}

void count_input_error(std::uint16_t limit) {
  if (limit < 1) {
    error_state.input_error_count = 0;
    return;
  }
  ++error_state.input_error_count;
  if (error_state.input_error_count >= limit) {
    newline();
    show_and_log("Excessive Input Errors!", true);
    call_state.call_ended = true;
  }
}

void reset_input_errors_state() {
  error_state = ErrorState{};
}

}  // namespace lintel
