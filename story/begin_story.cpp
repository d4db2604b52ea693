#include "story/begin_story.h"

#include "kit/board/call_info.h"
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
#include "story/story_file_name.h"
#include "story/story_list.h"
#include "story/typed_text.h"

namespace {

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

// Puts the record into the first slot that is inactive when it is written: each slot is
// read again under its lock, so a story another node has placed meanwhile is passed over.
// False when the record was not written (the caller has been told).
bool place_record(const StoryRecord& record) {
  RecordFile file;
  if (!open_list_file(file)) return false;
  for (unsigned n = 1; n <= 255; ++n) {
    StoryRecord on_disk;
    if (!hold_story_record(file, static_cast<std::uint8_t>(n), on_disk)) break;
    if (!story_is_active(on_disk)) {
      bool written = write_story_record(file, static_cast<std::uint8_t>(n), record);
      release_story_record(file);
      record_close(file);
      return written;
    }
    release_story_record(file);
    if (n == 255) {
      record_close(file);
      refuse("Sorry, the active story limit has been reached.");
      return false;
    }
  }
  record_close(file);
  return false;
}

}  // namespace

void begin_story() {
  if (!story_list_can_be_changed()) return;
  std::uint8_t active = 0;
  if (!count_active_stories(active)) return;
  if (active >= story_settings.story_limit) {
    refuse("Sorry, the active story limit has been reached.");
    return;
  }

  Text<50> title = ask_title();
  if (title.empty() || input.call_ended) return;

  Text<35> file_name;
  if (!claim_story_file_name(active, file_name)) return;
  message_entry(file_name);
  if (!message_buffer.additions_saved) {
    give_up_story_file_name(file_name);
    return;
  }
  // A text that no record names would be no story, and its name would be lost for good.
  if (!place_record(new_record(title, file_name))) file_delete(file_name);
}
