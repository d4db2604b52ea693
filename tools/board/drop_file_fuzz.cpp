// A BBS's drop file, any bytes, under any of the names it may have.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/board/drop_file.h"

using namespace yarnloom_board;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::string_view name : {"DOOR32.SYS", "DORINFO7.DEF", "DORINFOZ.DEF", ""}) {
    DropFileResult r = parse_drop_file(bytes, name);
    if (r.call.has_value() == !r.error.empty()) __builtin_trap();  // a call or a reason
    if (!r.call) continue;
    for (const std::string* text :
         {&r.call->real_name, &r.call->alias, &r.call->city, &r.call->board_name}) {
      for (unsigned char c : *text) {
        if (c < 32 || c == 127) __builtin_trap();  // no control byte reaches a record
      }
    }
    if (r.call->real_name.empty() || r.call->node < 1) __builtin_trap();
    drop_file_line_setting(*r.call, true);
  }
  return 0;
}
