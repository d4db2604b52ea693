// Fuzz target for the visual editor: any key stream from the local keyboard, on a buffer of
// any size and start line. Afterwards every line fits its width, holds no control
// character, nothing lies past the last line, and line_count is in range.
//
// Input: max_lines, line_count, a flags byte, then the keys.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/board/call_state.h"
#include "kit/board/pcboard_files.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "platform/screen/text_screen.h"
#include "platform/time/clock.h"
#include "story/message_buffer.h"
#include "story/visual_editor.h"
#include "tests/support/fresh_kit_test_support.h"

using namespace yarnloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > 4096) return 0;
  reset_whole_kit_for_test();
  reset_message_buffer();
  reset_visual_editor_state();
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  board_config.keyboard_timeout = 1;
  board_config.accept_all_input = (data[2] & 1) != 0;
  output_state.graphics = true;
  call_state.local = (data[2] & 2) == 0;
  call_info.caller_name = "JOHN SMITH";

  allocate_message_buffer();
  message_buffer.max_lines = data[0];
  message_buffer.line_count = data[1];
  // The keys, then a way out of the editor and of a help pause it may be in; again after an
  // Esc, which ends a chat the keys may have begun (a chat waits for the sysop's Esc alone).
  std::string keys(reinterpret_cast<const char*>(data + 3), size - 3);
  keys += "\x15\r\x15\x1b\x15\r\x15";
  platform_screen_push_keys(keys);

  visual_editor();

  int last = message_buffer.max_lines < 1 ? 1 : message_buffer.max_lines;
  if (message_buffer.line_count < 1 || message_buffer.line_count > last) __builtin_trap();
  for (int n = 1; n < message_buffer_lines; ++n) {
    const MessageLine& line = message_buffer.lines[n];
    if (line.size() > message_line_width) __builtin_trap();
    if (n > last && !line.empty()) __builtin_trap();
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] < 32 || line[i] == 127) __builtin_trap();
    }
  }
  if (!output_state.sysop_keys_enabled) __builtin_trap();
  reset_message_buffer();
  return 0;
}
