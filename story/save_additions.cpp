#include "story/save_additions.h"

#include <cstdint>
#include <string>

#include "kit/board/call_info.h"
#include "kit/board/pcboard_fields.h"
#include "kit/call/critical_section.h"
#include "kit/console/colours.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/files/whole_append.h"
#include "story/message_buffer.h"

namespace yarnloom {

using namespace lintel;

namespace {

const std::string kSeparator = "(" + std::string(70, '-') + ")";

// The addition as it goes on the disk: every line ended by CR LF.
std::string addition_bytes() {
  std::string bytes;
  auto line = [&](std::string_view s) {
    bytes += s;
    bytes += "\r\n";
  };
  line(kSeparator);
  std::string by = "Additions made by: ";
  by += call_info.caller_name.view();
  by += " on ";
  by += date_mmddyy().view();
  line(by);
  line("");
  for (int i = 1; i <= message_buffer.line_count; ++i) line(message_buffer.lines[i]);
  line("");
  return bytes;
}

}  // namespace

void report_failed_save() {
  send_line(colour_red() + "Error!  Unable to save your additions ...");
  newline();
  press_enter();
}

bool save_additions(std::string_view story_file_name) {
  bool saved = append_addition(story_file_name);
  if (!saved) report_failed_save();
  return saved;
}

bool append_addition(std::string_view story_file_name, const std::function<bool()>& then_record) {
  // One append, whole or not at all: a door killed meanwhile leaves a note by which the next
  // opener of the story puts the old text back. The record is written once the addition is
  // committed; a record that cannot be written takes the addition back with it.
  begin_critical_section();
  bool saved =
      append_whole(story_file_name, addition_bytes(), then_record) == WholeAppend::appended;
  end_critical_section();
  return saved;
}

}  // namespace yarnloom
