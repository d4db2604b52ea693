// Moving the lines of the message buffer: a line put in between pushes the lines below it
// down, a line taken out pulls them up. The editors change the buffer's shape only here.
#pragma once

#include <string_view>

namespace yarnloom {

// Lines n to max_lines move down by one and line n becomes text. Line max_lines goes to
// line max_lines + 1, which is neither shown nor saved: an editor that inserts while the
// last line is in use must find that line empty afterwards, or take the change back.
// REQUIRES: the buffer is allocated, 1 <= n <= max_lines + 1 <= 256.
void insert_message_line(int n, std::string_view text);
// Lines n + 1 to max_lines + 1 move up by one and line max_lines + 1 becomes empty; a line
// past max_lines is only emptied.
// REQUIRES: the buffer is allocated, 1 <= n <= 256.
void delete_message_line(int n);
// Trailing blanks off line n.
void trim_message_line(int n);

}  // namespace yarnloom
