// The lines of one addition while it is written, shared by message entry and the visual
// editor. The buffer lives on the program heap only while message entry runs.
#pragma once

#include <cstdint>

#include "kit/util/text.h"

namespace yarnloom {

using namespace lintel;

constexpr int message_buffer_lines = 257;
constexpr int message_line_width = 80;
using MessageLine = Text<message_line_width>;

struct MessageBuffer {
  MessageLine* lines = nullptr;  // lines[1] .. lines[256]; lines[0] is never used
  std::int16_t line_count = 0;   // the line being typed, or the last non-empty line
  std::uint8_t max_lines = 0;    // lines one addition may have, lowered to 98 at the start
  bool additions_saved = false;
};

extern MessageBuffer message_buffer;

void reset_message_buffer();

// Takes the 257 zero-filled lines from the program heap (heap overflow is a fatal run-time
// error) and frees them again; freeing an unallocated buffer does nothing.
void allocate_message_buffer();
void free_message_buffer();
// The last non-empty line among 1 to max_lines, at least 1.
std::int16_t recount_message_lines();

}  // namespace yarnloom
