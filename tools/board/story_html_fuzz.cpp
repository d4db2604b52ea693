// Caller-written bytes on their way into an exported page: whatever they hold, the only
// markup in the result is the converter's own colour spans.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/board/story_html.h"

namespace yarnloom_board {

namespace {

void check_no_markup(const std::string& html) {
  constexpr std::string_view kOpen = "<span class=\"";
  constexpr std::string_view kClose = "</span>";
  int depth = 0;
  for (std::size_t at = 0; at < html.size();) {
    std::string_view rest = std::string_view(html).substr(at);
    if (rest.substr(0, kOpen.size()) == kOpen) {
      std::size_t end = rest.find("\">");
      if (end == std::string_view::npos) __builtin_trap();
      for (char c : rest.substr(kOpen.size(), end - kOpen.size())) {
        bool class_char = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
        if (!class_char) __builtin_trap();
      }
      if (++depth > 1) __builtin_trap();  // spans are never nested
      at += end + 2;
    } else if (rest.substr(0, kClose.size()) == kClose) {
      if (--depth < 0) __builtin_trap();
      at += kClose.size();
    } else {
      char c = html[at++];
      if (c == '<' || c == '>' || c == '"' || c == '\'' || (c > 0 && c < 0x20 && c != '\t'))
        __builtin_trap();
    }
  }
  if (depth != 0) __builtin_trap();
}

}  // namespace

}  // namespace yarnloom_board

using namespace yarnloom_board;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CallerTextHtml html;
  // Lines in turn, as a story's lines are, so that a colour carries over.
  while (true) {
    std::size_t end = bytes.find('\n');
    check_no_markup(html.line(bytes.substr(0, end)));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  check_no_markup(caller_text_plain(std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}
