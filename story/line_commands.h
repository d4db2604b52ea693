// The message entry commands that work on single lines of the message buffer. A line
// number outside 1 to line_count makes a command do nothing.
#pragma once

namespace yarnloom {

void edit_line();    // E: replaces the first Old by New, answered as "Old;New"
void insert_line();  // I: a new line before another; the last line falls off a full buffer
void delete_line();  // D: after a yes, the lines below move up
void list_lines();   // L: the ruler, then lines 1 to line_count

}  // namespace yarnloom
