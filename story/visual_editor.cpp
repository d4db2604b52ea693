#include "story/visual_editor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/board/call_state.h"
#include "kit/board/time_used.h"
#include "kit/call/time_limits.h"
#include "kit/console/colours.h"
#include "kit/console/display_files.h"
#include "kit/console/input.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/line/status_line.h"
#include "story/editor_keys.h"
#include "story/editor_ruler.h"
#include "story/message_buffer.h"
#include "story/message_lines.h"
#include "story/paragraph_reflow.h"

namespace yarnloom {

using namespace lintel;

namespace {

constexpr int kWindowHeight = 16;
constexpr int kScrollStep = 14;
constexpr int kFirstTextRow = 7;
constexpr int kRulerRow = 6;
constexpr int kExitRow = 23;
constexpr int kTextScreenColumn = 5;  // column 1 of a line
// A line holds 80 characters but the screen ends at column 80: characters past this one
// are kept and edited but not shown, so nothing ever wraps the caller's screen.
constexpr int kShownColumns = 76;
constexpr int kLineWidth = message_line_width;
// End of line goes here; shorter lines bring the cursor back to their end.
constexpr int kEndOfLineColumn = 73;
constexpr int kTabWidth = 8;

struct VisualEditorState {
  int line = 1;    // buffer line of the cursor
  int column = 1;  // from 1, at most one past the line's end once placed
  int top = 1;     // buffer line in the first text row
  int previous_top = 0;
  int last_line = 1;  // the last line the caller may use
  // What each text row shows (the whole line, so an 80-character line compares equal).
  std::array<MessageLine, kWindowHeight> row_copies;
  // Row copies cannot tell an empty line from a row that was never drawn.
  std::array<bool, kWindowHeight> row_known{};
  std::int16_t minutes_shown = -1;
  bool insert_mode = true;
};

VisualEditorState editor;

MessageLine& line_at(int n) {
  return message_buffer.lines[n];
}
MessageLine& current_line() {
  return line_at(editor.line);
}
int current_length() {
  return static_cast<int>(current_line().size());
}

bool is_word_character(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
// Past the end of the line the character under the cursor counts as a blank.
std::uint8_t character_under_cursor() {
  return editor.column <= current_length() ? current_line().at(editor.column) : ' ';
}
bool delimiter_under_cursor() {
  return !is_word_character(character_under_cursor());
}

int screen_row(int buffer_line) {
  return buffer_line - editor.top + kFirstTextRow;
}
int screen_column(int column) {
  return std::min(column + kTextScreenColumn - 1, 80);
}
void move_to(int column, int row) {
  position_cursor(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

// The part of a line from column from that fits on the screen.
std::string_view shown_part(const MessageLine& line, int from) {
  int last = std::min(static_cast<int>(line.size()), kShownColumns);
  if (from > last) return {};
  return line.view().substr(static_cast<std::size_t>(from - 1),
                            static_cast<std::size_t>(last - from + 1));
}

void forget_row_copies() {
  editor.row_known.fill(false);
}

void update_row_copy() {
  int row = editor.line - editor.top;
  if (row < 0 || row >= kWindowHeight) return;
  editor.row_copies[row] = current_line();
  editor.row_known[row] = true;
}

void place_cursor() {
  editor.column = std::min(editor.column, current_length() + 1);
  message_buffer.line_count = recount_message_lines();
  move_to(screen_column(editor.column), screen_row(editor.line));
}

void draw_mode_line() {
  move_to(61, 2);
  std::string row(colour_gray().view());
  row += '\xB3';
  row += editor.insert_mode ? "  Insert Mode  " : " Overtype Mode ";
  row += '\xB3';
  send_text(row);
}

void draw_box() {
  std::string top(colour_gray().view());
  top += "\xDA\xC4Visual Editor\xC4\xBF";
  move_to(61, 1);
  send_text(top);
  draw_mode_line();
  move_to(61, 3);
  send_text("\xB3 (Ctrl-Z)=Help \xB3");
  move_to(61, 4);
  send_text("\xC0\xC4(Escape)=Exit\xC4\xD9");
}

void draw_time_left() {
  std::int16_t left = minutes_left();
  if (left == editor.minutes_shown) return;
  editor.minutes_shown = left;
  move_to(1, 1);
  show_time_left(true);
  send_text(" ");
}

void draw_row(int row) {
  int n = editor.top + row;
  int screen = kFirstTextRow + row;
  if (n > editor.last_line) {
    move_to(1, screen);
    send_text("\r\x1b[K");
    editor.row_copies[row].clear();
    editor.row_known[row] = true;
    return;
  }
  if (editor.top != editor.previous_top) {
    move_to(1, screen);
    send_text("\r");
    print_line_number(n);
  }
  const MessageLine& line = line_at(n);
  if (editor.row_known[row] && editor.row_copies[row] == line) return;
  move_to(kTextScreenColumn, screen);
  colour_default();
  std::string_view shown = shown_part(line, 1);
  send_text(shown);
  // Clearing from column 80 after a full row would erase its last character.
  if (shown.size() < kShownColumns) clear_to_eol();
  editor.row_copies[row] = line;
  editor.row_known[row] = true;
}

void window_redraw() {
  // Page down may step past the last line.
  if (editor.line > editor.last_line) {
    editor.line = editor.last_line;
    editor.column = current_length() + 1;
  }
  for (int row = 0; row < kWindowHeight; ++row) draw_row(row);
  editor.previous_top = editor.top;
  draw_time_left();
  place_cursor();
}

void reposition(int step) {
  editor.top += step;
  if (step == 0) forget_row_copies();
  if (editor.line < editor.top || editor.line >= editor.top + kWindowHeight) {
    editor.top = editor.line - 8;
  }
  if (editor.top >= editor.last_line) editor.top -= 7;
  // With fewer than eight lines allowed the step above would go past the first line.
  if (editor.top < 1) editor.top = 1;
  window_redraw();
}

void full_redraw() {
  clear_screen();
  status_line(0);
  output_state.line_counter = 1;  // no More prompt inside the editor's screen
  draw_box();
  move_to(1, kRulerRow);
  print_ruler();
  forget_row_copies();
  // The screen was cleared: the line numbers are drawn again even if the window stays put.
  editor.previous_top = 0;
  editor.minutes_shown = -1;
  reposition(0);
}

// -- movement ------------------------------------------------------------

void move_up() {
  if (editor.line > 1) --editor.line;
  if (editor.line < editor.top) {
    reposition(-kScrollStep);
  } else {
    place_cursor();
  }
}

void move_down() {
  editor.line = std::min(editor.line + 1, editor.last_line);
  if (editor.line - editor.top >= kWindowHeight) {
    reposition(kScrollStep);
  } else {
    place_cursor();
  }
}

void end_of_line() {
  editor.column = kEndOfLineColumn;
  place_cursor();
}

void start_of_line() {
  editor.column = 1;
  place_cursor();
}

void move_left() {
  if (editor.column == 1) {
    move_up();
    end_of_line();
    return;
  }
  // Past the screen's last column the terminal's cursor stands still.
  bool shown_before = editor.column <= kShownColumns;
  --editor.column;
  if (shown_before) {
    send_text("\x1b[D");
  } else {
    place_cursor();
  }
}

void move_right() {
  if (editor.column > current_length()) {
    editor.column = 1;
    move_down();
    return;
  }
  if (editor.column <= kShownColumns) {
    // Writing the character again moves the cursor with the fewest bytes.
    colour_default();
    send_char(character_under_cursor());
    ++editor.column;
  } else {
    ++editor.column;
    place_cursor();
  }
}

// Word moves stop at once when a step lands at column 1 or past the end of the line.
bool step_stopped() {
  return editor.column == 1 || editor.column > current_length();
}

void word_right() {
  if (!delimiter_under_cursor()) {
    do {
      move_right();
      if (step_stopped()) return;
    } while (!delimiter_under_cursor());
  }
  do {
    move_right();
    if (step_stopped()) return;
  } while (delimiter_under_cursor());
}

void word_left() {
  if (!delimiter_under_cursor()) {
    do {
      move_left();
      if (step_stopped()) return;
    } while (!delimiter_under_cursor());
  }
  do {
    move_left();
    if (step_stopped()) return;
  } while (delimiter_under_cursor());
  do {
    move_left();
    if (step_stopped()) return;
  } while (!delimiter_under_cursor());
  move_right();
}

void page_down() {
  if (editor.top + kWindowHeight >= editor.last_line) return;
  editor.line += kScrollStep;
  reposition(kScrollStep);
}

void page_up() {
  if (editor.top <= 1) return;
  editor.line = std::max(editor.line - kScrollStep, 1);
  reposition(-kScrollStep);
}

// -- editing -------------------------------------------------------------

// A key that would push text past the last line is refused: nothing is lost, the caller
// hears why. Keys already sent behind it are the rest of a paste that does not fit, and are
// dropped until the caller pauses, so the paste's next line is not glued onto the last one.
bool refuse() {
  beep();
  discard_type_ahead();
  return false;
}

// The lines a word wrap may move, from the cursor's line to the one past the last, kept so
// that a wrap that does not fit can be taken back whole. Empty while the last line is free
// and the cursor above it: then there is room for the line a wrap adds.
std::vector<MessageLine> lines_a_wrap_may_move() {
  if (editor.line < editor.last_line && line_at(editor.last_line).empty()) return {};
  return {&line_at(editor.line), &line_at(editor.last_line + 1) + 1};
}

bool pushed_past_last_line() {
  return !line_at(editor.last_line + 1).empty();
}

// The text after the cursor needs a line of its own below, and the lines below one more.
bool room_for_a_new_line() {
  return editor.line < editor.last_line && line_at(editor.last_line).empty();
}

// The line from the cursor to its end, as far as the screen shows it, and optionally the
// blank that covers a character just removed.
void show_rest_of_line(bool blank_after) {
  colour_default();
  std::string rest(shown_part(current_line(), editor.column));
  if (blank_after && current_length() + 1 <= kShownColumns) rest += ' ';
  send_text(rest);
}

bool split_line() {
  if (!room_for_a_new_line()) return refuse();
  MessageLine& line = current_line();
  std::string rest;
  if (editor.column <= current_length()) {
    rest = line.view().substr(static_cast<std::size_t>(editor.column - 1));
  }
  line.truncate(static_cast<std::size_t>(editor.column - 1));
  if (editor.column <= kShownColumns) clear_to_eol();
  update_row_copy();
  insert_message_line(editor.line + 1, rest);
  if (editor.line + 1 - editor.top > kScrollStep) {
    reposition(kScrollStep);
  } else {
    window_redraw();
  }
  return true;
}

// False when refused: on the last line there is no line to go to (typing would go on in
// front of its text).
bool enter_key() {
  if (editor.line >= editor.last_line) return refuse();
  if (editor.insert_mode && !split_line()) return false;
  editor.column = 1;
  move_down();
  return true;
}

// Appends the next line to the cursor's line; false when the two do not fit on one.
bool join_next_line() {
  trim_message_line(editor.line + 1);
  trim_message_line(editor.line);
  MessageLine& line = current_line();
  const MessageLine& next = line_at(editor.line + 1);
  if (line.size() + next.size() >= kLineWidth) return false;
  // A blank between two words only, never one left at the end of the line.
  if (!line.empty() && !next.empty()) line += ' ';
  line += next;
  delete_message_line(editor.line + 1);
  return true;
}

void join_lines() {
  if (join_next_line()) window_redraw();
}

void delete_character() {
  if (editor.column > current_length()) {
    join_lines();
    return;
  }
  current_line().erase(static_cast<std::size_t>(editor.column - 1), 1);
  if (editor.column <= kShownColumns) show_rest_of_line(true);
  place_cursor();
  update_row_copy();
}

void backspace() {
  // At the very start of the text there is nothing to the left to take away.
  if (editor.line == 1 && editor.column == 1) return;
  if (editor.column == 1 && editor.insert_mode) {
    // To the true end of the line above (End of line stops at column 73 of a long line),
    // which the two lines join when they fit on one.
    move_up();
    editor.column = current_length() + 1;
    join_next_line();
    window_redraw();
    return;
  }
  move_left();
  if (editor.insert_mode) delete_character();
}

// At the end of a line the word deleted is the line break: the next line joins on, with one
// blank before its first word however many it began with.
void delete_line_break() {
  trim_message_line(editor.line);
  int end = current_length();
  if (join_next_line()) {
    MessageLine& line = current_line();
    std::size_t from = end == 0 ? 0 : static_cast<std::size_t>(end) + 1;
    while (from < line.size() && line[from] == ' ') line.erase(from, 1);
  }
  editor.column = end + 1;
  window_redraw();
}

void delete_word() {
  if (editor.column > current_length()) {
    delete_line_break();
    return;
  }
  if (character_under_cursor() == ' ') {
    do {
      delete_character();
    } while (editor.column <= current_length() && character_under_cursor() == ' ');
  } else {
    do {
      delete_character();
    } while (!delimiter_under_cursor());
  }
}

void delete_line() {
  delete_message_line(editor.line);
  window_redraw();
}

void toggle_insert() {
  editor.insert_mode = !editor.insert_mode;
  draw_mode_line();
  place_cursor();
}

// False, with the text as it was, when the wrap would push text past the last line: the
// reflowed paragraph must still fit.
bool word_wrap() {
  std::vector<MessageLine> before = lines_a_wrap_may_move();
  trim_message_line(editor.line);
  int remembered_line = editor.line;
  int remembered_column = editor.column;
  MessageLine& line = current_line();
  std::size_t space = line.view().rfind(' ');
  if (space == std::string_view::npos) {
    if (editor.line >= editor.last_line) {
      std::copy(before.begin(), before.end(), &current_line());
      return refuse();
    }
    editor.column = 1;
    move_down();
    return true;
  }
  std::string word(line.view().substr(space + 1));
  line.truncate(space + 1);
  insert_message_line(editor.line + 1, word);
  reflow_paragraph(editor.line + 1);
  if (pushed_past_last_line()) {
    std::copy(before.begin(), before.end(), &line_at(remembered_line));
    return refuse();
  }
  editor.line = remembered_line;
  int kept = current_length();
  if (kept < remembered_column) {
    editor.line = remembered_line + 1;
    editor.column = remembered_column - kept;
  } else {
    editor.column = remembered_column;
  }
  if (editor.line - editor.top >= kWindowHeight) {
    reposition(kScrollStep);
  } else {
    window_redraw();
  }
  return true;
}

// False when the character was refused for want of room.
bool type_character(std::uint8_t c) {
  if (filter_key(c) == 0) return true;
  if (editor.column < current_length()) {
    trim_message_line(editor.line);
    if (current_length() < editor.column) place_cursor();
  }
  // Until the character has room: a long word without a blank goes on at the start of the
  // next line, which may be full as well.
  while ((editor.insert_mode && current_length() >= kLineWidth) || editor.column > kLineWidth) {
    bool moved = false;
    if (editor.column <= kLineWidth) {
      moved = word_wrap();
    } else if (c == ' ') {
      return enter_key();
    } else if (current_line().last() == ' ') {
      moved = enter_key();
    } else {
      moved = word_wrap();
    }
    if (!moved) return false;
  }
  MessageLine& line = current_line();
  if (editor.insert_mode && editor.column <= current_length()) {
    char typed = static_cast<char>(c);
    line.insert(static_cast<std::size_t>(editor.column - 1), std::string_view(&typed, 1));
    if (editor.column <= kShownColumns) show_rest_of_line(false);
    ++editor.column;
    place_cursor();
  } else {
    while (current_length() < editor.column - 1) line += ' ';
    if (editor.column > current_length()) {
      line.push_back(c);
    } else {
      line.set(static_cast<std::size_t>(editor.column - 1), c);
    }
    move_right();
  }
  update_row_copy();
  return true;
}

void tab_key() {
  for (int i = 0; i < kTabWidth; ++i) {
    if (!type_character(' ')) return;
    if (editor.column % kTabWidth == 0) return;
  }
}

void reformat_paragraph() {
  editor.line = reflow_paragraph(editor.line);
  message_buffer.line_count = recount_message_lines();
  while (editor.line <= message_buffer.line_count && current_line().empty()) ++editor.line;
  editor.line = std::min(editor.line, editor.last_line);
  editor.column = 1;
  while (editor.line - editor.top > kScrollStep) editor.top += kScrollStep;
  window_redraw();
}

void redraw_screen() {
  editor.top = editor.line - 8;
  full_redraw();
}

void show_help() {
  clear_screen();
  output_state.line_counter = 2;
  display_file("LTLVIS", DisplayMode::normal);
  press_enter();
  if (!call_state.call_ended) full_redraw();
}

// The key map; false when the key leaves the editor.
bool act_on_key(std::uint8_t key) {
  switch (key) {
    case kEditWordLeft:
      word_left();
      break;
    case kEditReformat:
      reformat_paragraph();
      break;
    case kEditPageDown:
      page_down();
      break;
    case kEditRight:
      move_right();
      break;
    case kEditUp:
      move_up();
      break;
    case kEditWordRight:
      word_right();
      break;
    case kEditDeleteChar:
      delete_character();
      break;
    case kEditBackspace:
      backspace();
      break;
    case kEditTab:
      tab_key();
      break;
    case kEditJoinLines:
      join_lines();
      break;
    case kEditRedraw:
      redraw_screen();
      break;
    case kEditEnter:
      enter_key();
      break;
    case kEditSplitLine:
      split_line();
      break;
    case kEditEndOfLine:
      end_of_line();
      break;
    case kEditPageUp:
      page_up();
      break;
    case kEditLeft:
      move_left();
      break;
    case kEditDeleteWord:
      delete_word();
      break;
    case kEditLeave:
      return false;
    case kEditInsert:
      toggle_insert();
      break;
    case kEditStartOfLine:
      start_of_line();
      break;
    case kEditDown:
      move_down();
      break;
    case kEditDeleteLine:
      delete_line();
      break;
    case kEditHelp:
      show_help();
      break;
    case kEditDelete:
      backspace();
      break;
    default:
      // Only printable characters are text: a caller's control codes never reach a story.
      if ((key >= 32 && key <= 126) || (key >= 128 && key <= 254)) type_character(key);
      break;
  }
  return true;
}

void edit_keys() {
  while (!call_state.call_ended) {
    EditorKey key = read_editor_key();
    if (call_state.call_ended) return;
    switch (key.kind) {
      case EditorKeyKind::leave:
        return;
      case EditorKeyKind::sysop_key:
        // A sysop function that showed a report left the screen below the window.
        enter_full_screen(kExitRow);
        place_cursor();
        break;
      case EditorKeyKind::ignored:
        break;
      case EditorKeyKind::act:
        // The kit asks for its prompt to be redrawn; the editor has none, and an unanswered
        // request would make every key wait return at once.
        if (key.code == kKeyRedraw) output_state.line_counter = 1;
        if (!act_on_key(key.code)) return;
        break;
    }
  }
}

}  // namespace

void reset_visual_editor_state() {
  editor = VisualEditorState{};
}

void visual_editor() {
  if (call_state.call_ended) return;  // no one is left to see the window
  output_state.sysop_keys_enabled = false;
  enter_full_screen(kExitRow);
  // Line max_lines + 1 takes what does not fit; the buffer ends at line 256.
  editor.last_line = std::clamp<int>(message_buffer.max_lines, 1, message_buffer_lines - 3);
  editor.line = std::clamp<int>(message_buffer.line_count, 1, editor.last_line);
  editor.column = current_length() + 1;
  editor.top = 1;
  while (editor.line - editor.top > 17) editor.top += kScrollStep;
  editor.previous_top = 0;
  full_redraw();
  edit_keys();
  leave_full_screen();
  output_state.sysop_keys_enabled = true;
  message_buffer.line_count = recount_message_lines();
}

}  // namespace yarnloom
