#include "story/delete_story.h"

#include <cstdint>

#include "kit/files/file_moving.h"
#include "kit/files/record_file.h"
#include "kit/files/whole_append.h"
#include "story/select_story.h"
#include "story/story_list.h"

namespace yarnloom {

using namespace lintel;

// The record is marked inactive and the text moved to its .OLD name in one step under the
// record's lock, so an addition being saved by another node lands wholly before it (and
// moves with the story) or finds the story deleted. All other fields stay in the record.
void delete_story() {
  if (!story_list_can_be_changed()) return;
  std::uint8_t n = select_story("delete");
  if (n == 0) return;
  RecordFile file;
  if (!open_list_file(file)) return;
  StoryRecord record;
  if (!hold_story_record(file, n, record)) {
    record_close(file);
    return;
  }
  // Another sysop may have deleted it meanwhile: its text has been moved already.
  if (story_is_active(record)) {
    record.active = 0;
    if (write_story_record(file, n, record)) {
      // The .OLD copy keeps whole additions only.
      roll_back_dead_append(record.display_file_name);
      move_file(record.display_file_name, record.display_file_name + ".OLD");
    }
  }
  release_story_record(file);
  record_close(file);
}

}  // namespace yarnloom
