#include "kit/line/ansi_interpreter.h"

#include "kit/line/sysop_screen.h"
#include "platform/screen/text_screen.h"

namespace lintel {

AnsiInterpreterState ansi_interpreter;

void reset_ansi_interpreter_state() {
  ansi_interpreter = AnsiInterpreterState{};
}

namespace {

// ANSI colour number to PC colour number.
constexpr std::uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void start_sequence() {
  AnsiInterpreterState& s = ansi_interpreter;
  s.parameters.fill(1);
  s.parameter_count = 0;
  s.current_value = 0;
  s.value_seen = false;
  s.in_escape = true;
  s.skip_next = true;
}

void set_attributes() {
  AnsiInterpreterState& s = ansi_interpreter;
  if (s.parameter_count == 0) return;  // ESC [ m leaves the attribute alone
  std::uint8_t attr = con_text_attr();
  bool blink = (attr & 0x80) != 0;
  bool bright = (attr & 0x08) != 0;
  std::uint8_t foreground = s.foreground;
  std::uint8_t background = s.background;
  for (int i = 0; i < s.parameter_count; ++i) {
    std::uint8_t value = s.parameters[i];
    if (value == 0) {
      foreground = 7;
      background = 0;
      bright = false;
      blink = false;
    } else if (value == 1) {
      bright = true;
    } else if (value == 5) {
      blink = true;
    } else if (value >= 30 && value <= 37) {
      foreground = kPcColour[value - 30];
    } else if (value >= 40 && value <= 47) {
      background = kPcColour[value - 40];
    }
  }
  s.foreground = foreground;
  s.background = background;
  attr = static_cast<std::uint8_t>(foreground + 16 * background);
  // A monochrome screen shows any background as inverse video: dark text on it.
  if (background != 0 && platform_screen_video_mode() == kMonochromeVideoMode) attr &= 0xF0;
  if (bright) attr |= 0x08;
  if (blink) attr |= 0x80;
  con_set_text_attr(attr);
}

void move_cursor(int column, int row) {
  con_gotoxy(column, row);
  sysop_screen.local_position = true;
}

void run_command(char letter) {
  AnsiInterpreterState& s = ansi_interpreter;
  int p1 = s.parameters[0];
  int p2 = s.parameters[1];
  int column = con_where_x();
  int row = con_where_y();
  switch (letter) {
    case 'A':
      move_cursor(column, row - p1);
      break;
    case 'B':
      move_cursor(column, row + p1);
      break;
    case 'C':
      move_cursor(column + p1, row);
      break;
    case 'D':
      move_cursor(column - p1, row);
      break;
    case 'H':
    case 'f':
      move_cursor(p2, p1);
      break;
    case 'J':
      con_clear_screen();
      break;
    case 'K':
      con_clear_eol();
      break;
    case 'm':
      set_attributes();
      break;
    case 's':
      s.saved_column = static_cast<std::uint8_t>(column);
      s.saved_row = static_cast<std::uint8_t>(row);
      break;
    case 'u':
      move_cursor(s.saved_column, s.saved_row);
      break;
    default:
      break;
  }
}

void store_value() {
  AnsiInterpreterState& s = ansi_interpreter;
  ++s.parameter_count;
  s.parameters[s.parameter_count - 1] = s.current_value;
  s.value_seen = false;
}

// One character inside a sequence.
void sequence_char(char c) {
  AnsiInterpreterState& s = ansi_interpreter;
  if (c >= '0' && c <= '9') {
    s.current_value = static_cast<std::uint8_t>(s.current_value * 10 + (c - '0'));
    s.value_seen = true;
  } else if (c == ';') {
    if (s.parameter_count < kAnsiMaxParameters) {
      if (s.value_seen) {
        store_value();
      } else {
        ++s.parameter_count;
      }
      s.current_value = 0;
    }
  } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    if (s.parameter_count < kAnsiMaxParameters && s.value_seen) store_value();
    s.in_escape = false;
    run_command(c);
  }
}

}  // namespace

void ansi_take_colours(std::uint8_t attribute) {
  ansi_interpreter.foreground = attribute & 0x07;
  ansi_interpreter.background = (attribute >> 4) & 0x07;
}

namespace {

// Text that holds a sequence or goes on with one, piece by piece.
[[gnu::noinline]] void write_with_sequences(std::string_view text) {
  AnsiInterpreterState& s = ansi_interpreter;
  while (!text.empty()) {
    if (!s.in_escape) {
      text.remove_prefix(platform_screen_write_to_escape(text));
      if (text.empty()) return;
      start_sequence();
      text.remove_prefix(1);
    } else if (s.skip_next) {
      // The character after ESC is the "[" of the sequence; it is not looked at.
      s.skip_next = false;
      text.remove_prefix(1);
    } else {
      std::size_t i = 0;
      while (i < text.size() && s.in_escape) sequence_char(text[i++]);
      text.remove_prefix(i);
    }
  }
}

}  // namespace

void ansi_write(std::string_view text) {
  // The screen writes the common text, with no sequence in it, whole, in the one pass that
  // also finds an ESC; the rest is kept out of line so that this costs no saved registers.
  if (!ansi_interpreter.in_escape) {
    std::size_t shown = platform_screen_write_to_escape(text);
    if (shown == text.size()) return;
    text.remove_prefix(shown);
  }
  write_with_sequences(text);
}

}  // namespace lintel
