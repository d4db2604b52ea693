#include "story/story_list.h"

#include <algorithm>

#include "kit/console/colours.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "story/door_config.h"
#include "story/list_stories.h"

namespace {

// Story numbers are one byte, so the door never looks past this slot.
constexpr std::uint32_t kMostStorySlots = 255;

std::uint32_t story_offset(std::uint8_t n) {
  return (static_cast<std::uint32_t>(n) - 1) * kStoryRecordSize;
}

}  // namespace

bool open_list_file(RecordFile& file) {
  if (record_open(file, story_settings.story_list_path, kStoryRecordSize)) return true;
  send_line(colour_red() + "Error!  Unable to open story list data file ...");
  newline();
  press_enter();
  return false;
}

std::uint8_t story_slot_count(RecordFile& file) {
  // A file grown past 255 records (by another program) keeps its first 255 stories in view.
  return static_cast<std::uint8_t>(std::min(record_count(file), kMostStorySlots));
}

void read_story_record(RecordFile& file, std::uint8_t n, StoryRecord& record) {
  if (n == 0) {
    record = StoryRecord();
    return;
  }
  record_seek(file, story_offset(n));
  record_read(file, &record);
  cut_story_fields(record);
}

void write_story_record(RecordFile& file, std::uint8_t n, const StoryRecord& record) {
  if (n == 0) return;
  record_seek(file, story_offset(n));
  record_write(file, &record);
}

bool load_story(std::uint8_t n, StoryRecord& record) {
  RecordFile file;
  if (!open_list_file(file)) return false;
  read_story_record(file, n, record);
  record_close(file);
  return true;
}

std::uint8_t count_active_stories() {
  RecordFile file;
  if (!open_list_file(file)) return 0;
  std::uint8_t active = 0;
  std::uint8_t slots = story_slot_count(file);
  StoryRecord record;
  for (unsigned n = 1; n <= slots; ++n) {
    read_story_record(file, static_cast<std::uint8_t>(n), record);
    if (story_is_active(record)) ++active;
  }
  record_close(file);
  return active;
}

std::uint8_t select_story(std::string_view verb) {
  Text<80> prompt = "Number of story to " + Text<60>(verb);
  // Asks again after every wrong number, as long as the caller keeps naming one.
  while (true) {
    list_stories();
    if (count_active_stories() == 0) return 0;

    newline();
    std::uint8_t n = 0;
    prompt_number(prompt, n);
    if (input.call_ended || n == 0) return 0;

    RecordFile file;
    if (!open_list_file(file)) return 0;
    bool known = n <= story_slot_count(file);
    StoryRecord record;
    if (known) read_story_record(file, n, record);
    record_close(file);

    if (known && story_is_active(record)) return n;
    if (known) send_line(colour_red() + "Sorry, that story is inactive ...");
  }
}
