#include "kit/console/colours.h"

#include "kit/board/pcboard_dat.h"
#include "kit/console/output.h"
#include "kit/line/sysop_screen.h"

namespace lintel {

const std::array<std::string_view, 9> kNamedColours = {
    "0", "0;1;31", "0;1;32", "0;1;33", "0;1;34", "0;1;35", "0;1;36", "0;1;37", "0"};

// PC attribute digits run blue, green, cyan, red ...; the fragments put them in
// ANSI order. Foreground 7 and background 0 are what the leading "0" restores.
const std::array<std::string_view, 16> kForegroundFragments = {
    ";30",   ";34",   ";32",   ";36",   ";31",   ";35",   ";33",   "",
    ";1;30", ";1;34", ";1;32", ";1;36", ";1;31", ";1;35", ";1;33", ";1"};
const std::array<std::string_view, 16> kBackgroundFragments = {
    "",   ";44",   ";42",   ";46",   ";41",   ";45",   ";43",   ";47",
    ";5", ";5;44", ";5;42", ";5;46", ";5;41", ";5;45", ";5;43", ";5;47"};

Text<30> colour_sequence(std::string_view p) {
  Text<30> result;
  if (output_state.graphics) {
    result = "\x1b[";
    result += p;
    result += 'm';
  }
  output_state.current_colour = result;
  return result;
}

// Entry 0, the reset, is the board's default colour once PCBOARD.DAT has named one.
Text<30> colour_of_number(std::uint8_t n) {
  if (n == 0 && !board_config.default_colour.empty()) {
    return colour_sequence(board_config.default_colour.view());
  }
  return colour_sequence(n < kNamedColours.size() ? kNamedColours[n] : kNamedColours[0]);
}

Text<30> colour_red() {
  return colour_of_number(1);
}
Text<30> colour_green() {
  return colour_of_number(2);
}
Text<30> colour_yellow() {
  return colour_of_number(3);
}
Text<30> colour_blue() {
  return colour_of_number(4);
}
Text<30> colour_magenta() {
  return colour_of_number(5);
}
Text<30> colour_cyan() {
  return colour_of_number(6);
}
Text<30> colour_white() {
  return colour_of_number(7);
}
Text<30> colour_gray() {
  return colour_of_number(8);
}

namespace {

// "0" to "9" give 0 to 9, "A" to "F" 10 to 15; anything else falls outside 0..15.
int attribute_digit(std::uint8_t ch) {
  int value = ch - 48;
  if (value > 9) value -= 7;
  return value;
}

}  // namespace

Text<30> attribute_colour(std::string_view code) {
  Text<20> c(code);
  int background = attribute_digit(c.at(3));
  int foreground = attribute_digit(c.at(4));
  if (background == 0 && foreground == 0) {
    output_state.saved_attribute = con_text_attr();
    return {};
  }
  if (background == 15 && foreground == 15) {
    foreground = output_state.saved_attribute & 0x0F;
    background = output_state.saved_attribute >> 4;
  }
  if (background < 0 || background > 15 || foreground < 0 || foreground > 15) return {};
  Text<30> p("0");
  p += kForegroundFragments[foreground];
  p += kBackgroundFragments[background];
  return colour_sequence(p);
}

}  // namespace lintel
