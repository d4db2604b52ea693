// Message entry: the caller writes an addition in the message buffer, line by line or in
// the full-screen editor, and saves it to the story text file or throws it away.
#pragma once

#include <string_view>

#include "story/save_additions.h"

// What S does with the buffer: appends it to the named file and sets additions_saved.
using AdditionSave = void (*)(std::string_view story_file_name);

// Returns when the caller saves, aborts or the call ends; message_buffer.additions_saved
// then says whether the addition was appended to the named file.
void message_entry(std::string_view story_file_name, AdditionSave save = save_additions);
