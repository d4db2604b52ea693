// Arbitrary bytes through the ANSI interpreter in arbitrary splits, inside an arbitrary
// window: the cursor stays in the window, the parameters in their bounds, and the screen
// ends the same as after one write of all the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/line/ansi_interpreter.h"
#include "kit/line/sysop_screen.h"
#include "platform/screen/text_screen.h"

namespace lintel {

namespace {

constexpr std::size_t kHeaderBytes = 5;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void start(const std::uint8_t* header) {
  reset_sysop_screen_state();
  reset_ansi_interpreter_state();
  int x1 = 1 + header[0] % 80;
  int y1 = 1 + header[1] % 25;
  int x2 = x1 + header[2] % (81 - x1);
  int y2 = y1 + header[3] % (26 - y1);
  con_window(x1, y1, x2, y2);
}

void check_invariants() {
  ScreenWindow window = platform_screen_window_bounds();
  int x = con_where_x();
  int y = con_where_y();
  check(x >= 1 && x <= window.right - window.left + 1);
  check(y >= 1 && y <= window.bottom - window.top + 1);
  check(ansi_interpreter.parameter_count <= kAnsiMaxParameters);
  check(ansi_interpreter.foreground <= 7 && ansi_interpreter.background <= 7);
}

}  // namespace

}  // namespace lintel

using namespace lintel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes || size > 4096) return 0;
  const std::uint8_t* header = data;
  std::string_view bytes(reinterpret_cast<const char*>(data + kHeaderBytes), size - kHeaderBytes);

  start(header);
  ansi_write(bytes);
  check_invariants();
  const std::string whole = platform_screen_dump();

  // The same bytes in pieces whose lengths come from the bytes themselves.
  start(header);
  std::size_t step = 1 + header[4] % 7;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t length = 1 + (static_cast<std::uint8_t>(bytes[pos]) + step) % 13;
    ansi_write(bytes.substr(pos, length));
    check_invariants();
    pos += length;
  }
  check(platform_screen_dump() == whole);
  return 0;
}
