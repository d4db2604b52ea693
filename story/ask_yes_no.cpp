/*
 * Repeats a coloured question until the first character of the reply settles it, so "yep" counts
 * as yes and "maybe" asks again.
 */
#include "story/ask_yes_no.h"

#include <string>

#include "kit/board/call_state.h"
#include "kit/console/colours.h"
#include "kit/console/input.h"
#include "kit/console/output.h"

namespace yarnloom {

using namespace lintel;

bool ask_yes_no(std::string_view prompt, bool default_answer) {
  for (;;) {
    std::string question(colour_yellow().view());
    question += prompt;
    question += ", (Enter)=";
    question += default_answer ? "yes? " : "no? ";
    send_text(question);
    colour_default();
    Text<255> answer;
    input_text(answer, 3);
    newline();
    // Tested before the letters, so a Y left unfinished by an ended call gives the default, and
    // first() never meets an empty text.
    if (call_state.call_ended || answer.empty()) return default_answer;
    std::uint8_t first = answer.first();
    if (first == 'Y' || first == 'y') return true;
    if (first == 'N' || first == 'n') return false;
  }
}

}  // namespace yarnloom
