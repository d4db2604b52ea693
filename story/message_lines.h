// Moving the lines of the message buffer: a line put in between pushes the lines below it
// down, a line taken out pulls them up. The editors change the buffer's shape only here.
#pragma once

#include <string_view>

// Lines n to max_lines - 1 move down by one (the text of line max_lines is lost) and line
// n becomes text. n may be max_lines + 1, the line that takes what does not fit and is
// neither shown nor saved.
// REQUIRES: the buffer is allocated, 1 <= n <= max_lines + 1 <= 256.
void insert_message_line(int n, std::string_view text);
// Lines n + 1 to max_lines move up by one and line max_lines becomes empty; a line past
// max_lines is only emptied.
// REQUIRES: the buffer is allocated, 1 <= n <= 256.
void delete_message_line(int n);
// Trailing blanks off line n.
void trim_message_line(int n);
