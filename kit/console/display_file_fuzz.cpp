// Fuzz target for display_file's line handling: any bytes as the file, shown in any mode,
// with a few scripted keys for the prompts (More, topics, pauses). Once the keys run out the
// keyboard time-out (on the fake clock) ends the call, so every input ends.
//
// Input: a flags byte, a key count byte, that many key bytes, then the file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "kit/board/pcboard_files.h"
#include "kit/console/display_files.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/files/memory_blocks.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/host_files_test_support.h"
#include "platform/screen/text_screen.h"
#include "platform/time/clock.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace {

// In a directory of this run's own, so that parallel workers never share the file; short, so
// that its name is not cut.
const std::string& scratch_file() {
  static ScratchDir dir;
  static std::string path;
  if (path.empty()) {
    if (!dir.make_short("dff-")) __builtin_trap();
    path = (dir.path() / "FUZZFILE").string();
  }
  return path;
}

// Keys a caller can type: printable characters and Enter (no sysop function keys).
std::string caller_keys(std::string_view bytes) {
  std::string keys;
  for (char b : bytes) {
    auto c = static_cast<std::uint8_t>(b);
    keys += c < 32 ? '\r' : static_cast<char>(32 + c % 95);
  }
  return keys;
}

}  // namespace

}  // namespace lintel

using namespace lintel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint8_t flags = data[0];
  std::size_t key_count = std::min<std::size_t>(data[1] % 33, size - 2);
  std::string_view keys(reinterpret_cast<const char*>(data + 2), key_count);
  std::string_view file(reinterpret_cast<const char*>(data + 2 + key_count), size - 2 - key_count);

  reset_whole_kit_for_test();
  platform_dos_files_reset();
  platform_dos_memory_reset(64 * 1024);
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  std::ofstream(scratch_file(), std::ios::binary | std::ios::trunc) << file;

  output_state.graphics = (flags & 1) != 0;
  static constexpr DisplayMode kModes[] = {DisplayMode::normal, DisplayMode::plain,
                                           DisplayMode::help, DisplayMode::help};
  DisplayMode mode = kModes[(flags >> 1) & 3];
  call_info.no_paging = (flags & 8) != 0;
  user_record.page_length = (flags & 16) != 0 ? 6 : 23;
  if ((flags & 32) != 0) input_state.command_line = "EDIT";  // a help topic to search
  board_config.keyboard_timeout = 1;
  call_info.caller_name = "JOHN SMITH";
  output_state.line_counter = 1;
  platform_screen_push_keys(caller_keys(keys));

  TextSource source = (flags & 64) != 0 ? TextSource::caller : TextSource::sysop;

  display_file(scratch_file(), mode, source);

  // The buffer went back, whatever the file held.
  if (largest_free_block() != 64u * 1024u) __builtin_trap();
  return 0;
}
