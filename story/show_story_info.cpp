/*
 * Picks a story through select_story, loads its record and prints it field by field, ending with a
 * pause; without a story or a record it returns before printing anything.
 */
#include "story/show_story_info.h"

#include <cstdint>
#include <string_view>

#include "kit/console/caller_text.h"
#include "kit/console/colours.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "story/door_config.h"
#include "story/select_story.h"
#include "story/story_list.h"

namespace yarnloom {

using namespace lintel;

namespace {

// The values came from callers; the labels hold no tokens.
void show_field(std::string_view label, std::string_view value) {
  // Expansion changes the text in place, so it works on a copy and the record keeps its tokens.
  Text<255> shown(value);
  expand_caller_text(shown);
  // The label is joined on after the expansion, so a value cannot alter it.
  send_line(colour_yellow() + label + colour_cyan() + shown);
}

}  // namespace

void show_story_info() {
  std::uint8_t n = select_story("view");
  if (n == 0) return;
  StoryRecord record;
  if (!load_story(n, record)) return;

  newline();
  show_field("Title           : ", record.title);
  show_field("Author          : ", record.author);
  show_field("Last Update     : ", record.last_update);
  show_field("Start Date      : ", record.start_date);
  show_field("Last Addition By: ", record.last_addition_by);
  if (caller_is_story_sysop()) {
    show_field("Display File    : ", record.display_file_name);
  }
  press_enter();
}

}  // namespace yarnloom
