// Message entry: the caller writes an addition in the message buffer, line by line or in
// the full-screen editor, and saves it to the story text file or throws it away.
#pragma once

#include <functional>
#include <string_view>

#include "story/save_additions.h"

namespace yarnloom {

// What S does with the buffer: appends it to the named file (and writes what goes with it);
// true when it did. A save that fails has told the caller why and changed nothing.
using AdditionSave = std::function<bool(std::string_view story_file_name)>;

// Returns when the caller saves, aborts or the call ends; message_buffer.additions_saved
// then says whether the addition was appended to the named file. After a failed save the
// caller is back at the command prompt with the text, to save again, go on or abort.
void message_entry(std::string_view story_file_name, const AdditionSave& save = save_additions);

}  // namespace yarnloom
