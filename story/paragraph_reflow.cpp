#include "story/paragraph_reflow.h"

#include <string_view>

#include "story/message_buffer.h"
#include "story/message_lines.h"

namespace yarnloom {

namespace {

// A line plus a blank plus the next word must stay below this.
constexpr std::size_t kReflowLimit = 80;

bool ends_sentence(const MessageLine& line) {
  std::uint8_t c = line.last();
  return c == '.' || c == '?' || c == '!';
}

// Moves words from line n + 1 onto the end of line n while they fit.
void pull_words_up(int n) {
  MessageLine& line = message_buffer.lines[n];
  for (;;) {
    trim_message_line(n + 1);
    MessageLine& next = message_buffer.lines[n + 1];
    if (next.empty() || next.first() == ' ') return;
    std::string_view word = next.view().substr(0, next.view().find(' '));
    if (line.size() + word.size() + 1 >= kReflowLimit) return;
    if (!line.empty()) line += ends_sentence(line) ? "  " : " ";
    line += word;
    std::size_t taken = word.size();
    while (next[taken] == ' ' && taken < next.size()) ++taken;
    next.erase(0, taken);
    if (next.empty()) delete_message_line(n + 1);
  }
}

}  // namespace

int reflow_paragraph(int first) {
  int n = first;
  trim_message_line(n);
  for (;;) {
    pull_words_up(n);
    ++n;
    trim_message_line(n);
    const MessageLine& line = message_buffer.lines[n];
    if (line.empty() || line.first() == ' ') return n;
  }
}

}  // namespace yarnloom
