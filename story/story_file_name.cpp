#include "story/story_file_name.h"

#include <string>
#include <vector>

#include "kit/console/colours.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/record_file.h"
#include "kit/files/whole_append.h"
#include "kit/util/strings.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "story/story_list.h"

namespace yarnloom {

using namespace lintel;

namespace {

// Far more numbers than the 255 story slots can use; the search ends there all the same.
constexpr unsigned kMostNumbersTried = 4096;

Text<35> upper(std::string_view name) {
  Text<35> t(name);
  upper_case(t);
  return t;
}

// The names of the active records, upper case (DOS names know no case).
bool active_names(std::vector<Text<35>>& names) {
  RecordFile file;
  if (!open_list_file(file)) return false;
  std::uint8_t slots = story_slot_count(file);
  StoryRecord record;
  bool read = true;
  for (unsigned n = 1; read && n <= slots; ++n) {
    read = read_story_record(file, static_cast<std::uint8_t>(n), record);
    if (read && story_is_active(record)) names.push_back(upper(record.display_file_name));
  }
  record_close(file);
  return read;
}

bool used_by(const std::vector<Text<35>>& names, const Text<35>& name) {
  Text<35> wanted = upper(name);
  for (const Text<35>& n : names) {
    if (n == wanted) return true;
  }
  return false;
}

}  // namespace

bool claim_story_file_name(std::uint8_t first, Text<35>& name) {
  std::vector<Text<35>> names;
  if (!active_names(names)) return false;
  for (unsigned number = first; number < first + kMostNumbersTried; ++number) {
    name = std::string_view("story" + std::to_string(number));
    // A text without a record may hold a save that died before its record was written.
    roll_back_dead_append(name);
    if (used_by(names, name) || platform_dos_exists(name + ".OLD")) continue;
    DosResult created = platform_dos_create_new(name);
    if (created.ok()) {
      platform_dos_close(static_cast<int>(created.value));
      return true;
    }
    if (created.error != kDosFileExists) break;
  }
  newline();
  send_line(colour_red() + "Error!  Unable to create a story text file ...");
  newline();
  press_enter();
  return false;
}

void give_up_story_file_name(std::string_view name) {
  DosResult opened = platform_dos_open(name, kDosAccessRead | kDosShareDenyNone);
  if (!opened.ok()) return;
  int handle = static_cast<int>(opened.value);
  DosResult end = platform_dos_seek(handle, 0, kDosSeekFromEnd);
  platform_dos_close(handle);
  if (end.ok() && end.value == 0) file_delete(name);
}

}  // namespace yarnloom
