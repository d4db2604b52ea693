// The question that starts the R and I commands: which story?
#pragma once

#include <cstdint>
#include <string_view>

namespace yarnloom {

// Shows the list and asks "Number of story to " + verb until the caller names an active story
// (its number is returned) or names none, or the call ends (0).
std::uint8_t select_story(std::string_view verb);

}  // namespace yarnloom
