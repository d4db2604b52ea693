// The story door's own settings, read from lines 2 to 4 of the door configuration file.
#pragma once

#include <cstdint>

#include "kit/util/text.h"

struct StoryDoorSettings {
  Text<35> story_list_path;
  std::uint8_t max_lines = 0;
  std::uint8_t story_limit = 0;
};

extern StoryDoorSettings story_settings;
