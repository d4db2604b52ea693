// Answers the door cannot use: the reply to a word that is no command, and the count of
// unusable answers in a row, which ends the call at its limit.
#pragma once

#include <cstdint>

namespace lintel {

struct ErrorState {
  std::uint16_t input_error_count = 0;  // lives for the whole run
};

extern ErrorState error_state;

// "(answer) not understood.  Type ..." for a command letter that is not on the menu.
void not_understood();
// Counts an unusable answer; at `limit` the call ends with "Excessive Input Errors!".
// A limit below 1 resets the counter.
void count_input_error(std::uint16_t limit);

void reset_input_errors_state();

}  // namespace lintel
