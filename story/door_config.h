// The story door's own settings, read from lines 2 to 4 of the door configuration file.
#pragma once

#include <cstdint>

#include "kit/util/text.h"

namespace yarnloom {

using namespace lintel;

struct StoryDoorSettings {
  Text<35> story_list_path;      // as written in the file; relative to the current directory
  std::uint8_t max_lines = 0;    // lines in one addition, as read (see addition_line_limit)
  std::uint8_t story_limit = 0;  // active stories allowed before B refuses a new one
};

extern StoryDoorSettings story_settings;

void reset_story_settings();

// Fills story_settings from the door configuration file named on the command line. Line 1
// belongs to the kit and is skipped; line 2 is the story list path; lines 3 and 4 are numbers
// kept modulo 256. A file that cannot be opened ends the program with exit code 1 and nothing
// shown; a number line holding something other than a decimal number is run-time error 106.
void read_door_config();

// The most lines the editors accept in one addition: max_lines, at most 98, and at least 1,
// because both editors need a line to work on.
std::uint8_t addition_line_limit();

// The caller is the story door's sysop, who may delete stories and sees their text file
// names: security level exactly 110 (a higher level is not).
bool caller_is_story_sysop();

}  // namespace yarnloom
