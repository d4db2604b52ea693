// The ANSI interpreter of the local screen: the escape sequences the kit sends to the caller
// shown on the sysop's screen without an ANSI driver. The state carries over between writes,
// so a sequence may be split anywhere.
//
// Sequences are ESC, one skipped character (the "["), then digits and ";" up to a letter.
// Understood: A B C D (cursor moves), H f (position), J (clear window), K (clear to end of
// line), m (colours: 0, 1, 5, 30-37, 40-47), s u (save, restore cursor). Other letters end
// the sequence and do nothing; other characters inside a sequence are ignored. At most 10
// parameters are kept, each in 8 bits. Positions are clamped below 1 and ignored outside
// the window, as con_gotoxy does.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace lintel {

constexpr int kAnsiMaxParameters = 10;

struct AnsiInterpreterState {
  std::uint8_t foreground = 7;  // PC colours 0 to 7 kept between sequences
  std::uint8_t background = 0;
  bool in_escape = false;  // a sequence began in an earlier write and has not ended
  bool skip_next = false;  // the character after ESC has not been seen yet
  std::array<std::uint8_t, kAnsiMaxParameters> parameters{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::uint16_t parameter_count = 0;
  std::uint8_t current_value = 0;
  bool value_seen = false;
  std::uint8_t saved_column = 1;
  std::uint8_t saved_row = 1;
};

extern AnsiInterpreterState ansi_interpreter;

void reset_ansi_interpreter_state();

// Takes the kept foreground (bits 0-2) and background (bits 4-6) from an attribute.
void ansi_take_colours(std::uint8_t attribute);
// Interprets one write: plain text goes to the console in runs, sequences act on it.
void ansi_write(std::string_view text);

}  // namespace lintel
