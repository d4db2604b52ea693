#include "story/begin_story.h"

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/console/colours.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/record_file.h"
#include "kit/util/dates.h"
#include "story/capitalize_name.h"
#include "story/door_config.h"
#include "story/message_buffer.h"
#include "story/message_entry.h"
#include "story/save_with_record.h"
#include "story/story_file_name.h"
#include "story/story_list.h"
#include "story/typed_text.h"

namespace yarnloom {

using namespace lintel;

namespace {

constexpr std::string_view kLimitReached = "Sorry, the active story limit has been reached.";

void refuse(std::string_view why) {
  newline();
  send_line(colour_red() + why);
  newline();
  press_enter();
}

// The title as typed, printable characters only: it reaches every reader's story list.
Text<50> ask_title() {
  newline();
  send_line(colour_green() + "Please choose a title for your story.  You are allowed 50 columns.");
  send_text(colour_yellow() + "Title, (Enter)=abort? ");
  Text<255> typed;
  input_text(typed, 50);
  newline();
  keep_printable(typed);
  return Text<50>(typed.view());
}

StoryRecord new_record(const Text<50>& title, const Text<35>& file_name) {
  StoryRecord record;
  Text<25> name(call_info.caller_name.view());
  capitalize_name(name);
  record.display_file_name = file_name;
  record.title = title;
  record.author = name;
  record.last_update = date_text();
  record.last_addition_by = name;
  record.active = 1;
  record.start_date = date_text();
  return record;
}

// The save of a new story, in one step under the placement lock: the active stories are
// counted again (another node may have begun one since the command started), the addition is
// appended to the story's own text file and the record written into the first free slot. A
// limit reached meanwhile, a busy list or a failed write leaves the text file as it was.
bool save_new_story(const StoryRecord& record, std::string_view file_name) {
  record_lock_wait_start();  // each S is a try of its own
  RecordFile file;
  if (!open_list_file(file)) return false;
  if (!hold_story_placement(file)) {
    record_close(file);
    return false;
  }
  std::uint8_t active = 0;
  unsigned slot = 0;
  if (!count_stories_in(file, active, slot)) {  // told, and the lock let go
    record_close(file);
    return false;
  }
  if (active >= story_settings.story_limit || slot > 255) {
    release_story_record(file);
    record_close(file);
    refuse(kLimitReached);
    return false;
  }
  return save_with_record(file, static_cast<std::uint8_t>(slot), record, file_name);
}

}  // namespace

void begin_story() {
  if (!story_list_can_be_changed()) return;
  std::uint8_t active = 0;
  if (!count_active_stories(active)) return;
  if (active >= story_settings.story_limit) {
    refuse(kLimitReached);
    return;
  }

  Text<50> title = ask_title();
  if (title.empty() || call_state.call_ended) return;

  Text<35> file_name;
  if (!claim_story_file_name(active, file_name)) return;
  message_entry(file_name, [&title](std::string_view name) {
    return save_new_story(new_record(title, Text<35>(name)), name);
  });
  if (!message_buffer.additions_saved) give_up_story_file_name(file_name);
}

}  // namespace yarnloom
