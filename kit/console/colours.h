// Colours: ANSI SGR sequences for callers with graphics, empty texts for the
// others, so one code path serves both kinds of caller.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kit/util/text.h"

namespace lintel {

// SGR parameters of the named colours 0 to 8 (0 and 8 are both the reset).
extern const std::array<std::string_view, 9> kNamedColours;
// Fragments for the two digits of an "@X" PC attribute code, by digit value.
extern const std::array<std::string_view, 16> kForegroundFragments;
extern const std::array<std::string_view, 16> kBackgroundFragments;

// ESC "[" p "m" with graphics, else empty; also becomes the current colour.
Text<30> colour_sequence(std::string_view p);
// n is 0 to 8; any other number gives the reset.
Text<30> colour_of_number(std::uint8_t n);
Text<30> colour_red();
Text<30> colour_green();
Text<30> colour_yellow();
Text<30> colour_blue();
Text<30> colour_magenta();
Text<30> colour_cyan();
Text<30> colour_white();
Text<30> colour_gray();
// code is "@X" followed by a background and a foreground hex digit. @X00
// remembers the local screen's attribute, @XFF gives it back; invalid digits
// give the empty text.
Text<30> attribute_colour(std::string_view code);

}  // namespace lintel
