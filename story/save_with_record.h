// The last step of a save that changes a story record as well: the addition and the record
// are written together, so that no addition stays in a story text without its record.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/files/record_file.h"
#include "story/story_record.h"

namespace yarnloom {

using namespace lintel;

// REQUIRES: file is the open story list, holding the lock that makes this save one step.
// Appends the addition to the story text file, then writes story n as given; when the
// record cannot be written the addition is taken back out of the text. Lets go of the lock
// and closes the file before the caller is told of a failure; true when both were written.
bool save_with_record(RecordFile& file, std::uint8_t n, const StoryRecord& record,
                      std::string_view story_file_name);

}  // namespace yarnloom
