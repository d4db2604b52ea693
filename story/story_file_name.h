// The story text file of a new story: "story" followed by a decimal number, in the current
// directory, a name no other story has.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/util/text.h"

namespace yarnloom {

using namespace lintel;

// The first number from `first` up whose name no active record of the story list uses and
// no file has, neither under that name nor with ".OLD" appended (a deleted story's text is
// kept). The name is claimed by creating the file empty, so that a node beginning a story at
// the same moment takes the next one. False, the caller told in red after a pause, when the
// list could not be read or no file could be created.
bool claim_story_file_name(std::uint8_t first, Text<35>& name);

// Lets go of a claimed name whose story was never saved: its file goes while it is empty.
void give_up_story_file_name(std::string_view name);

}  // namespace yarnloom
