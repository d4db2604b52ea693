// Fuzz target for expand_macros. The first byte picks graphics and the highest conference,
// the next 255 bytes are the text, the rest is both the sysop name (whose tokens the restarts
// expand) and slot 3 (whose tokens are never expanded).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/console/input.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/util/heap_text.h"
#include "tests/support/fresh_kit_test_support.h"

using namespace lintel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  reset_whole_kit_for_test();
  // A call that has ended: @WAIT@'s pause returns at once instead of waiting for a key.
  call_state.call_ended = true;
  output_state.graphics = (data[0] & 1) != 0;
  call_info.highest_conference_number = static_cast<std::int16_t>(data[0] >> 1);

  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  Text<255> text(rest);
  rest.remove_prefix(text.size());
  Text<128> extra(rest);
  if (!extra.empty()) savestr(board_config.sysop_name, extra);
  macro_slots.slot3 = extra;

  expand_macros(text);
  return 0;
}
