#include "story/read_story.h"

#include <cstdint>

#include "kit/console/display_files.h"
#include "kit/console/paging.h"
#include "kit/files/whole_append.h"
#include "story/select_story.h"
#include "story/story_list.h"

namespace yarnloom {

using namespace lintel;

void read_story() {
  std::uint8_t n = select_story("read");
  if (n == 0) return;
  StoryRecord record;
  if (!load_story(n, record)) return;

  // A save that died half-way is taken back before anyone reads it.
  roll_back_dead_append(record.display_file_name);
  // Callers wrote the text. A missing text file shows nothing; the pause comes all the same.
  display_file(record.display_file_name, DisplayMode::normal, TextSource::caller);
  press_enter();
}

}  // namespace yarnloom
