// The save of an addition: appended to the story text file under a separator that names
// the writer and the date.
#pragma once

#include <functional>
#include <string_view>

namespace yarnloom {

// Appends the separator, "Additions made by: <name> on MMDDYY", an empty line, lines 1 to
// line_count of the message buffer and a closing empty line; true when saved. The addition is
// whole in the file or not there, even when the door is killed or the power fails meanwhile
// (append_whole, kit/files/whole_append.h). A file that cannot be opened or created, or an
// addition that does not reach the disk whole (a full disk), is no save: the file holds what it
// held and the caller is told. An existing story text file is never truncated.
bool save_additions(std::string_view story_file_name);

// The save without a word to the caller: true when the whole addition reached the file and
// then then_record (the story record's write, when given) succeeded too; otherwise the file
// has been cut back to what it held, so no addition stays without its record.
bool append_addition(std::string_view story_file_name,
                     const std::function<bool()>& then_record = nullptr);
// The red "Error!  Unable to save your additions ..." line and the pause.
void report_failed_save();

}  // namespace yarnloom
