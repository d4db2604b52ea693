/*
 * Prints the table of active stories from the story list file. Slots are read in order from 1 into
 * a single record, and each active one becomes a row built by story_list_row. Inactive slots are
 * skipped but keep their numbers, so the numbers shown can have gaps. The heading is sent before
 * the file is opened and so appears even when show_story_list returns false.
 */
#include "story/list_stories.h"

#include "kit/console/caller_text.h"
#include "kit/console/colours.h"
#include "kit/console/output.h"
#include "kit/util/numbers.h"
#include "story/story_list.h"

namespace yarnloom {

using namespace lintel;

namespace {

constexpr std::string_view kHeader =
    "(#)  Title                                               Last Update";
constexpr std::string_view kRule =
    "---  --------------------------------------------------  -----------";
constexpr std::size_t kTitleColumns = 50;

}  // namespace

Text<255> story_list_row(std::uint8_t number, const StoryRecord& record) {
  // Tokens are expanded before the title is padded, so that a name put in for @USER@ leaves
  // the dates in their column. What the record holds came from callers.
  Text<255> title(record.title);
  expand_caller_text(title);
  Text<255> last_update(record.last_update);
  expand_caller_text(last_update);

  Text<255> row;
  // Fills the number to three columns: 7 gets two blanks, 42 one and 100 none.
  if (number < 100) row += ' ';
  if (number < 10) row += ' ';
  row += colour_cyan();
  row += int_text(number);
  row += "  ";
  row += title;
  // A title over 50 characters is not cut; it gets no padding and pushes its date to the right.
  for (std::size_t n = title.size(); n < kTitleColumns; ++n) row += ' ';
  row += "    ";
  row += last_update;
  return row;
}

bool show_story_list() {
  newline();
  send_line(colour_green() + kHeader);
  send_line(colour_white() + kRule);

  RecordFile file;
  if (!open_list_file(file)) return false;
  std::uint8_t slots = story_slot_count(file);
  bool any = false;
  bool read = true;
  StoryRecord record;
  // The counter is wider than a byte because with 255 slots a byte would wrap to 0 and the loop
  // would never end.
  for (unsigned n = 1; read && n <= slots; ++n) {
    read = read_story_record(file, static_cast<std::uint8_t>(n), record);
    if (!read || !story_is_active(record)) continue;
    send_line(story_list_row(static_cast<std::uint8_t>(n), record));
    any = true;
  }
  record_close(file);

  // A failed read must not be reported as an empty list, so the message needs both conditions.
  if (read && !any) {
    send_line(colour_red() + "Sorry, no active stories ... Try starting one of your own!");
  }
  return read;
}

void list_stories() {
  show_story_list();
}

}  // namespace yarnloom
