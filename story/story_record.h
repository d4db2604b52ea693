// StoryRecord: one slot of the story list data file, exactly as it lies on disk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/util/text.h"

namespace yarnloom {

using namespace lintel;

// 158 bytes, no padding: the file is a plain row of these, shared with other nodes and with
// files written by earlier versions, so every byte keeps its place.
struct StoryRecord {
  Text<35> display_file_name;  // path of the story text file
  Text<50> title;
  Text<25> author;            // who began the story, capitalised
  Text<8> last_update;        // MM-DD-YY of the last saved addition (at first, the start)
  Text<25> last_addition_by;  // who saved the last addition, capitalised
  std::uint8_t active = 0;    // 0: a free slot; anything else: in use (we write 1)
  Text<8> start_date;         // MM-DD-YY
};

constexpr std::uint16_t kStoryRecordSize = 158;

static_assert(sizeof(StoryRecord) == kStoryRecordSize);
static_assert(alignof(StoryRecord) == 1);
static_assert(offsetof(StoryRecord, display_file_name) == 0);
static_assert(offsetof(StoryRecord, title) == 36);
static_assert(offsetof(StoryRecord, author) == 87);
static_assert(offsetof(StoryRecord, last_update) == 113);
static_assert(offsetof(StoryRecord, last_addition_by) == 122);
static_assert(offsetof(StoryRecord, active) == 148);
static_assert(offsetof(StoryRecord, start_date) == 149);

inline bool story_is_active(const StoryRecord& record) {
  return record.active != 0;
}

// A record read from disk may carry a length byte larger than its field (a damaged or foreign
// file); cuts each such text to its field so nothing ever reads past it.
void cut_story_fields(StoryRecord& record);

}  // namespace yarnloom
