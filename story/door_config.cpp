#include "story/door_config.h"

#include <algorithm>
#include <string>

#include "kit/board/call_info.h"
#include "kit/board/pcboard_users.h"
#include "kit/files/fatal_error.h"
#include "kit/files/text_file.h"
#include "platform/dos/runtime.h"

namespace yarnloom {

using namespace lintel;

StoryDoorSettings story_settings;

namespace {

constexpr int kExitConfigMissing = 1;
constexpr std::uint8_t kMostLinesPerAddition = 98;
constexpr std::uint8_t kStorySysopLevel = 110;
constexpr std::size_t kStoryListPathWidth = 35;

// A name the door would have to cut, or one ending in a blank, names another file than the
// sysop meant: callers would see an empty list while new stories went to that other file.
void refuse_unusable_story_list_path(const Text<255>& line) {
  std::string where = "Story list name on line 2 of " + call_info.config_path.str();
  if (line.size() > kStoryListPathWidth) {
    fatal_error_prefixed(where + " is longer than 35 characters!");
  }
  if (!line.empty() && (line.view().back() == ' ' || line.view().back() == '\t')) {
    fatal_error_prefixed(where + " ends in a blank!");
  }
}

// Only the low 8 bits of a number line are kept, as the settings are bytes.
std::uint8_t low_byte(std::int32_t n) {
  return static_cast<std::uint8_t>(n & 0xFF);
}

}  // namespace

void reset_story_settings() {
  story_settings = StoryDoorSettings{};
}

void read_door_config() {
  TextFile file;
  text_bind(file, call_info.config_path);
  if (text_reset(file) != kTextIoOk) halt(kExitConfigMissing);

  Text<9> kit_line;  // the kit's serial driver line, read by start-up
  text_read_line(file, kit_line);
  Text<255> story_list_line;
  text_read_line(file, story_list_line.capacity, story_list_line);
  refuse_unusable_story_list_path(story_list_line);
  story_settings.story_list_path = story_list_line;
  story_settings.max_lines = low_byte(text_read_number(file));
  story_settings.story_limit = low_byte(text_read_number(file));
  text_close(file);
}

std::uint8_t addition_line_limit() {
  return std::clamp<std::uint8_t>(story_settings.max_lines, 1, kMostLinesPerAddition);
}

bool caller_is_story_sysop() {
  return user_record.security == kStorySysopLevel;
}

}  // namespace yarnloom
