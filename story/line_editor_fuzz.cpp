// Fuzz target for message entry's line editor: line entry with word wrap and the line
// commands, fed any keys a caller or the local keyboard can send (control characters, Esc,
// the 0 of extended keys, bytes above 127). After every command the buffer must hold only
// printable lines within their width, nothing beyond the last usable line, and a line count
// in range. The call ends once the keys run out.
//
// Input: a settings byte, then chunks of a command byte, a key count byte and the keys.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "kit/board/call_state.h"
#include "kit/board/pcboard_files.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/line/sysop_screen.h"
#include "platform/dos/dos_memory.h"
#include "platform/screen/text_screen.h"
#include "platform/time/clock.h"
#include "platform/time/timeslice.h"
#include "story/door_config.h"
#include "story/enter_lines.h"
#include "story/line_commands.h"
#include "story/message_buffer.h"
#include "tests/support/fresh_kit_test_support.h"

namespace yarnloom {

using namespace lintel;

namespace {

// Nobody types any more: the call ends, as the keyboard time-out would end it.
void end_call_when_idle() {
  call_state.call_ended = true;
}

void check_buffer() {
  const MessageBuffer& b = message_buffer;
  if (b.line_count < 1 || b.line_count > b.max_lines + 1) __builtin_trap();
  for (int i = 1; i < message_buffer_lines; ++i) {
    const MessageLine& line = b.lines[i];
    if (line.size() > message_line_width) __builtin_trap();
    if (i > b.max_lines + 1 && !line.empty()) __builtin_trap();
    for (std::size_t c = 0; c < line.size(); ++c) {
      if (line[c] < 32 || line[c] == 127) __builtin_trap();
    }
  }
}

constexpr void (*kCommands[])() = {enter_lines, edit_line, insert_line, delete_line, list_lines};

}  // namespace

}  // namespace yarnloom

using namespace yarnloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const bool hooked = [] {
    platform_add_before_wait(&end_call_when_idle);
    return true;
  }();
  (void)hooked;

  reset_whole_kit_for_test();
  platform_screen_reset_for_test();
  reset_story_settings();
  reset_message_buffer();
  platform_dos_memory_reset(64 * 1024);
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  output_state.sysop_keys_enabled = false;  // an extended key is a key, not a sysop function
  std::uint8_t settings = data[0];
  output_state.graphics = (settings & 1) != 0;
  board_config.accept_all_input = (settings & 2) != 0;
  board_config.esc_in_line_input = (settings & 4) != 0;
  story_settings.max_lines = static_cast<std::uint8_t>(settings >> 3 << 2);  // 0 to 124
  user_record.page_length = 0;

  MessageBuffer& b = message_buffer;
  b.line_count = 1;
  b.max_lines = addition_line_limit();
  allocate_message_buffer();
  std::size_t at = 1;
  while (at + 2 <= size && !call_state.call_ended) {
    void (*command)() = kCommands[data[at] % std::size(kCommands)];
    std::size_t count = std::min<std::size_t>(data[at + 1], size - at - 2);
    platform_screen_push_keys(
        std::string_view(reinterpret_cast<const char*>(data + at + 2), count));
    at += 2 + count;
    command();
    check_buffer();
    b.line_count = recount_message_lines();
    check_buffer();
  }
  free_message_buffer();
  return 0;
}
