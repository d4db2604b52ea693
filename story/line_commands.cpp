#include "story/line_commands.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/board/call_state.h"
#include "kit/console/colours.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "story/ask_yes_no.h"
#include "story/editor_ruler.h"
#include "story/message_buffer.h"
#include "story/message_lines.h"
#include "story/typed_text.h"

namespace yarnloom {

using namespace lintel;

namespace {

constexpr std::uint16_t kEditAnswerWidth = 72;

// The number answered, or 0 when it names no line or the call has ended.
int ask_line_number(std::string_view prompt) {
  std::uint8_t n = 0;
  prompt_number(prompt, n);
  if (call_state.call_ended || n == 0 || n > message_buffer.line_count) return 0;
  return n;
}

void show_line(int n) {
  print_line_number(n);
  colour_default();
  send_line(message_buffer.lines[n]);
}

// The line with the first Old replaced by New; the line unchanged when Old is not in it.
// An empty Old stands before the first character of a line that has one.
MessageLine replaced(const MessageLine& line, std::string_view old_text,
                     std::string_view new_text) {
  std::string_view text = line.view();
  if (text.empty()) return line;
  std::size_t at = text.find(old_text);
  if (at == std::string_view::npos) return line;
  std::string result(text.substr(0, at));
  result += new_text;
  result += text.substr(at + old_text.size());
  return MessageLine(result);
}

}  // namespace

void edit_line() {
  int n = ask_line_number("Edit which line number?");
  if (n == 0) return;
  MessageLine& line = message_buffer.lines[n];
  for (;;) {
    newline();
    print_ruler();
    show_line(n);
    newline();
    show_prompt("Enter: ", "(Old;New), (Enter)='no change'");
    newline();
    send_text("? ");
    Text<255> answer;
    input_text(answer, kEditAnswerWidth);
    newline();
    if (call_state.call_ended || answer.empty()) return;
    keep_printable(answer);
    std::string_view typed = answer.view();
    std::size_t semicolon = typed.find(';');
    if (semicolon == std::string_view::npos) continue;
    line = replaced(line, typed.substr(0, semicolon), typed.substr(semicolon + 1));
  }
}

void insert_line() {
  int n = ask_line_number("Insert before which line number?");
  if (n == 0) return;
  // Inserting would push the last line out of the message.
  if (!message_buffer.lines[message_buffer.max_lines].empty()) {
    send_line(colour_red() + "Sorry, no room for another line ...");
    return;
  }
  newline();
  print_ruler();
  print_line_number(n);
  Text<255> typed;
  input_text(typed, kEditAnswerWidth);
  newline();
  if (call_state.call_ended) return;
  keep_printable(typed);
  insert_message_line(n, typed.view());
}

void delete_line() {
  int n = ask_line_number("Delete which line number?");
  if (n == 0) return;
  show_line(n);
  newline();
  if (!ask_yes_no(colour_red() + "Delete this line", false)) return;
  send_line("Deleted.");
  delete_message_line(n);
}

void list_lines() {
  newline();
  print_ruler();
  for (int i = 1; i <= message_buffer.line_count; ++i) {
    print_line_number(i);
    display_line(colour_gray() + message_buffer.lines[i]);
  }
}

}  // namespace yarnloom
