#include "story/door_config.h"

#include <algorithm>

#include "kit/files/text_file.h"
#include "kit/board/call_info.h"
#include "kit/board/pcboard_users.h"
#include "platform/runtime.h"

StoryDoorSettings story_settings;

namespace {

constexpr int kExitConfigMissing = 1;
constexpr std::uint8_t kMostLinesPerAddition = 98;
constexpr std::uint8_t kStorySysopLevel = 110;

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
  text_read_line(file, story_settings.story_list_path);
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
