#include "story/save_additions.h"

#include <cstdint>
#include <string>

#include "kit/console/colours.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/text_file.h"
#include "kit/board/call_info.h"
#include "kit/board/pcboard_fields.h"
#include "kit/call/critical_section.h"
#include "platform/dos_files.h"
#include "story/message_buffer.h"

namespace {

const std::string kSeparator = "(" + std::string(70, '-') + ")";

// Where the addition begins and the bytes the file held from there on (an end-of-file mark
// and whatever followed it, at most one block), so that a failed save can be taken back.
struct AppendStart {
  std::int32_t position = -1;
  std::uint8_t tail[kTextBufferSize] = {};
  std::int32_t tail_size = 0;
};

bool note_append_start(int handle, AppendStart& start) {
  start.position = file_seek(handle, 0, kDosSeekFromCurrent);
  if (start.position < 0) return false;
  std::int32_t size = file_seek(handle, 0, kDosSeekFromEnd);
  if (size < start.position) return false;
  start.tail_size = std::min<std::int32_t>(size - start.position, kTextBufferSize);
  if (file_seek(handle, start.position, kDosSeekFromStart) < 0) return false;
  if (start.tail_size > 0) {
    std::int32_t got = file_read(handle, start.tail, static_cast<std::size_t>(start.tail_size));
    if (got != start.tail_size) return false;
    if (file_seek(handle, start.position, kDosSeekFromStart) < 0) return false;
  }
  return true;
}

// Cuts the file back to where the addition began and puts the old bytes after it back.
void take_back(int handle, const AppendStart& start) {
  if (file_seek(handle, start.position, kDosSeekFromStart) < 0) return;
  file_write(handle, start.tail, 0);
  if (start.tail_size > 0)
    file_write(handle, start.tail, static_cast<std::size_t>(start.tail_size));
}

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
  begin_critical_section();
  TextFile file;
  text_bind(file, story_file_name);
  AppendStart start;
  if (text_append(file) != kTextIoOk) {
    end_critical_section();
    return false;
  }
  bool saved = false;
  if (note_append_start(file.handle, start)) {
    // One write: a program killed during the save leaves the addition whole or not begun,
    // as far as the host can make it so, where a write per line would leave a part of it.
    std::string bytes = addition_bytes();
    std::int32_t written = file_write(file.handle, bytes.data(), bytes.size());
    saved = written == static_cast<std::int32_t>(bytes.size());
    if (saved && then_record) saved = then_record();
    if (!saved) take_back(file.handle, start);
  }
  text_close(file);
  end_critical_section();
  return saved;
}
