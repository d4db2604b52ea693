#include "story/enter_lines.h"

#include <algorithm>

#include "kit/board/call_state.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "story/editor_ruler.h"
#include "story/message_buffer.h"
#include "story/typed_text.h"

namespace yarnloom {

using namespace lintel;

namespace {

constexpr std::uint16_t kTypedLineWidth = kWrapColumn + 1;

// wrap_erase looks for a blank down to the second column only and splits there even when
// it finds none, which would drop the second character.
bool has_break_point(const Text<255>& line) {
  std::size_t last = std::min<std::size_t>(line.size(), kWrapColumn);
  for (std::size_t pos = 2; pos <= last; ++pos) {
    if (line.at(pos) == ' ') return true;
  }
  return false;
}

}  // namespace

WrappedLine wrap_typed_line(const Text<255>& line) {
  std::string_view typed = line.view();
  if (typed.size() > kWrapColumn && line.last() != ' ' && !has_break_point(line)) {
    for (std::size_t i = kWrapColumn; i < typed.size(); ++i) send_text("\x08 \x08");
    newline();
    return {typed.substr(0, kWrapColumn), typed.substr(kWrapColumn)};
  }
  std::uint16_t split = 0;
  wrap_erase(line, split, kWrapColumn);
  std::size_t cut = std::min<std::size_t>(split, typed.size());
  return {typed.substr(0, split - 1), typed.substr(cut)};
}

void enter_lines() {
  MessageBuffer& b = message_buffer;
  print_ruler();
  Text<255> pending = b.lines[b.line_count];
  while (b.line_count <= b.max_lines) {
    print_line_number(b.line_count);
    Text<255> line = pending;
    input_line(line, kTypedLineWidth, true, true);
    bool from_key_file = input_state.key_file.mode != TextMode::closed;
    if (call_state.call_ended || (line.empty() && !from_key_file)) {
      b.lines[b.line_count].clear();
      newline();
      return;
    }
    keep_printable(line);
    WrappedLine wrapped = wrap_typed_line(line);
    b.lines[b.line_count] = wrapped.kept;
    pending = wrapped.carried;
    ++b.line_count;
    b.lines[b.line_count].clear();
  }
  // The caller did not end the entry: what was sent past the last line (a paste longer than
  // the addition may be) is story text, never an answer to the command prompt.
  discard_type_ahead();
}

}  // namespace yarnloom
