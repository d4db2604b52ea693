// The story door's yes/no question.
#pragma once

#include <string_view>

namespace yarnloom {

// Asks "<prompt>, (Enter)=yes? " (or no) until the answer begins with Y or N (either case);
// Enter, and an ended call, give the default. A prompt may carry its own colour.
bool ask_yes_no(std::string_view prompt, bool default_answer);

}  // namespace yarnloom
