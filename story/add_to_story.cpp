#include "story/add_to_story.h"

#include <cstdint>

#include "kit/board/call_info.h"
#include "kit/console/colours.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/files/record_file.h"
#include "kit/util/dates.h"
#include "kit/util/strings.h"
#include "story/capitalize_name.h"
#include "story/message_buffer.h"
#include "story/message_entry.h"
#include "story/save_with_record.h"
#include "story/select_story.h"
#include "story/story_list.h"

namespace yarnloom {

using namespace lintel;

namespace {

bool same_file_name(std::string_view a, std::string_view b) {
  Text<35> x(a);
  Text<35> y(b);
  upper_case(x);
  upper_case(y);
  return x == y;
}

// The save of an addition to story n, in one step under the story's record lock: the story
// as it is on disk now must still be the one the caller chose (a deletion meanwhile is kept,
// and a story begun since in its slot is another story); then the addition is appended and
// only the last update and the last writer of that record change. A deletion waits for this
// step to end, so an addition is either wholly in the story (and then in its .OLD copy) or
// not written. A record that cannot be written takes the addition back out of the text.
bool save_to_story(std::uint8_t n, std::string_view story_file_name) {
  record_lock_wait_start();  // each S is a try of its own
  RecordFile file;
  if (!open_list_file(file)) return false;
  StoryRecord record;
  if (!hold_story_record(file, n, record)) {
    record_close(file);
    return false;
  }
  if (!story_is_active(record) || !same_file_name(record.display_file_name, story_file_name)) {
    release_story_record(file);
    record_close(file);
    send_line(colour_red() + "Sorry, that story has been deleted ...");
    newline();
    press_enter();
    return false;
  }
  Text<25> name(call_info.caller_name.view());
  capitalize_name(name);
  record.last_update = date_text();
  record.last_addition_by = name;
  return save_with_record(file, n, record, story_file_name);
}

}  // namespace

void add_to_story() {
  if (!story_list_can_be_changed()) return;
  std::uint8_t n = select_story("add to");
  if (n == 0) return;
  StoryRecord record;
  if (!load_story(n, record) || !story_is_active(record)) return;
  message_entry(record.display_file_name, [n](std::string_view story_file_name) {
    return save_to_story(n, story_file_name);
  });
}

}  // namespace yarnloom
