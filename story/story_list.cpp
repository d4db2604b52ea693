#include "story/story_list.h"

#include <algorithm>

#include "kit/console/colours.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/files/dos_file_layer.h"
#include "story/door_config.h"

namespace yarnloom {

using namespace lintel;

namespace {

// Story numbers are one byte, so the door never looks past this slot.
constexpr std::uint32_t kMostStorySlots = 255;

std::uint32_t story_offset(std::uint8_t n) {
  return (static_cast<std::uint32_t>(n) - 1) * kStoryRecordSize;
}

// Tells the caller why a record was not transferred, as the open error does; true when it was.
bool transferred(RecordFile& file, RecordResult result, std::string_view failure) {
  if (result == RecordResult::done) return true;
  record_release(file);
  if (result == RecordResult::busy) {
    send_line(colour_red() + "Sorry, the story list is busy ... Please try again later.");
  } else {
    send_line(colour_red() + failure);
  }
  newline();
  press_enter();
  return false;
}

}  // namespace

bool open_list_file(RecordFile& file) {
  if (record_open(file, story_settings.story_list_path, kStoryRecordSize)) return true;
  send_line(colour_red() + "Error!  Unable to open story list data file ...");
  // The caller is told no more; the sysop's log says which file and why.
  // The caller log's lines hold 62 characters: the reason and the name go on lines of their own.
  log_line("      Unable to open story list, DOS error [" + dos_error_text(file.open_error) + "]");
  log_line("      File: " + story_settings.story_list_path.str());
  newline();
  press_enter();
  return false;
}

bool story_list_can_be_changed() {
  RecordFile file;
  if (!open_list_file(file)) return false;
  bool read_only = file.read_only;
  record_close(file);
  if (!read_only) return true;
  send_line(colour_red() +
            "Sorry, the story list cannot be written ... Stories can only be read now.");
  newline();
  press_enter();
  return false;
}

std::uint8_t story_slot_count(RecordFile& file) {
  // A file grown past 255 records (by another program) keeps its first 255 stories in view.
  return static_cast<std::uint8_t>(std::min(record_count(file), kMostStorySlots));
}

bool read_story_record(RecordFile& file, std::uint8_t n, StoryRecord& record) {
  record = StoryRecord();
  if (n == 0) return true;
  record_seek(file, story_offset(n));
  RecordResult result = record_read(file, &record);
  cut_story_fields(record);
  return transferred(file, result, "Error!  Unable to read story list data file ...");
}

bool write_story_record(RecordFile& file, std::uint8_t n, const StoryRecord& record) {
  return story_written(file, put_story_record(file, n, record));
}

RecordResult put_story_record(RecordFile& file, std::uint8_t n, const StoryRecord& record) {
  if (n == 0) return RecordResult::done;
  record_seek(file, story_offset(n));
  return record_write(file, &record);
}

bool story_written(RecordFile& file, RecordResult result) {
  return transferred(file, result, "Error!  Unable to write story list data file ...");
}

bool hold_story_record(RecordFile& file, std::uint8_t n, StoryRecord& record) {
  record = StoryRecord();
  if (n == 0) return false;
  record_seek(file, story_offset(n));
  if (!transferred(file, record_hold(file), "Error!  Unable to read story list data file ..."))
    return false;
  return read_story_record(file, n, record);
}

void release_story_record(RecordFile& file) {
  record_release(file);
}

bool hold_story_placement(RecordFile& file) {
  record_seek(file, kMostStorySlots * kStoryRecordSize);
  return transferred(file, record_hold(file), "Error!  Unable to read story list data file ...");
}

bool load_story(std::uint8_t n, StoryRecord& record) {
  RecordFile file;
  if (!open_list_file(file)) return false;
  bool read = read_story_record(file, n, record);
  record_close(file);
  return read;
}

bool count_active_stories(std::uint8_t& active) {
  RecordFile file;
  if (!open_list_file(file)) return false;
  unsigned free_slot = 0;
  bool read = count_stories_in(file, active, free_slot);
  record_close(file);
  return read;
}

bool count_stories_in(RecordFile& file, std::uint8_t& active, unsigned& free_slot) {
  active = 0;
  std::uint8_t slots = story_slot_count(file);
  free_slot = slots + 1u;
  StoryRecord record;
  for (unsigned n = 1; n <= slots; ++n) {
    if (!read_story_record(file, static_cast<std::uint8_t>(n), record)) return false;
    if (story_is_active(record)) {
      ++active;
    } else if (free_slot > n) {
      free_slot = n;
    }
  }
  return true;
}

}  // namespace yarnloom
