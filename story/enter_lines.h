// Line-by-line entry into the message buffer, with word wrap at the ruler's width.
#pragma once

#include <cstdint>

#include "kit/util/text.h"

namespace yarnloom {

using namespace lintel;

// The last column of a typed line; a 73rd character ends the line by itself.
constexpr std::uint16_t kWrapColumn = 72;

// A typed line split where it wraps: what stays on the line and what the next line starts
// with (the blank between them dropped).
struct WrappedLine {
  Text<80> kept;
  Text<80> carried;
};

// Erases the carried part from the screen and ends the screen line. A line that is too long
// and has no blank to break at from its second column is broken after column 72, so that no
// typed character is lost.
WrappedLine wrap_typed_line(const Text<255>& line);

// From line line_count of the message buffer (its text ready for editing) until an empty
// line, the call's end, or max_lines have been typed; after the last line the keys sent
// ahead are thrown away until the caller pauses (discard_type_ahead).
void enter_lines();

}  // namespace yarnloom
