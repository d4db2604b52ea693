// The L command: lists the active stories. The story selection shows the same list each time
// it asks for a number.
#pragma once

#include <cstdint>

#include "kit/util/text.h"
#include "story/story_record.h"

namespace yarnloom {

using namespace lintel;

// The header, then one cyan row per active story: the number right-aligned in three columns,
// the title in columns 6 to 55 and the last update from column 60. False when the story list
// could not be opened or a record read (the caller has been told, after the rows so far).
bool show_story_list();
// The L command: show_story_list.
void list_stories();

// One row of the list, ready to send, without its line end. Macro tokens in the title and the
// date are expanded for the caller who looks, each time the list is shown.
Text<255> story_list_row(std::uint8_t number, const StoryRecord& record);

}  // namespace yarnloom
