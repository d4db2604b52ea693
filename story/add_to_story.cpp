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
#include "story/select_story.h"
#include "story/story_list.h"

namespace {

// The story the caller is adding to, for the save that message entry runs.
std::uint8_t story_number = 0;

bool same_file_name(std::string_view a, std::string_view b) {
  Text<35> x(a);
  Text<35> y(b);
  upper_case(x);
  upper_case(y);
  return x == y;
}

// The save of an addition, in one step under the story's record lock: the story as it is on
// disk now must still be the one the caller chose (a deletion meanwhile is kept, and a story
// begun since in its slot is another story); then the addition is appended and only the last
// update and the last writer of that record change. A deletion waits for this step to end,
// so an addition is either wholly in the story (and then in its .OLD copy) or not written.
void save_to_story(std::string_view story_file_name) {
  message_buffer.additions_saved = false;
  RecordFile file;
  if (!open_list_file(file)) return;
  StoryRecord record;
  if (!hold_story_record(file, story_number, record)) {
    record_close(file);
    return;
  }
  if (!story_is_active(record) || !same_file_name(record.display_file_name, story_file_name)) {
    release_story_record(file);
    record_close(file);
    send_line(colour_red() + "Sorry, that story has been deleted ...");
    newline();
    press_enter();
    return;
  }
  bool saved = append_addition(story_file_name);
  if (saved) {
    Text<25> name(call_info.caller_name.view());
    capitalize_name(name);
    record.last_update = date_text();
    record.last_addition_by = name;
    write_story_record(file, story_number, record);
  }
  release_story_record(file);
  record_close(file);
  message_buffer.additions_saved = saved;
  if (!saved) report_failed_save();
}

}  // namespace

void add_to_story() {
  if (!story_list_can_be_changed()) return;
  std::uint8_t n = select_story("add to");
  if (n == 0) return;
  StoryRecord record;
  if (!load_story(n, record) || !story_is_active(record)) return;
  story_number = n;
  message_entry(record.display_file_name, save_to_story);
}
