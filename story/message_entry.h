// Message entry: the caller writes an addition in the message buffer, line by line or in
// the full-screen editor, and saves it to the story text file or throws it away.
#pragma once

#include <string_view>

// Returns when the caller saves, aborts or the call ends; message_buffer.additions_saved
// then says whether the addition was appended to the named file.
void message_entry(std::string_view story_file_name);
