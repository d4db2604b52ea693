/*
 * Shifts lines within the shared message buffer in place.
 */
#include "story/message_lines.h"

#include "story/message_buffer.h"

namespace yarnloom {

void insert_message_line(int n, std::string_view text) {
  MessageLine* lines = message_buffer.lines;
  // Runs from the bottom up so that no line is overwritten before it is copied: with max_lines 20
  // and n 19, 20 goes to 21, then 19 to 20.
  for (int i = message_buffer.max_lines + 1; i > n; --i) lines[i] = lines[i - 1];
  lines[n] = text;
}

void delete_message_line(int n) {
  MessageLine* lines = message_buffer.lines;
  int last = message_buffer.max_lines + 1;
  if (n > last) {
    lines[n].clear();
    return;
  }
  for (int i = n; i < last; ++i) lines[i] = lines[i + 1];
  lines[last].clear();
}

void trim_message_line(int n) {
  MessageLine& line = message_buffer.lines[n];
  while (line.last() == ' ') line.pop_back();
}

}  // namespace yarnloom
