/*
 * Keeps the one shared message buffer: takes its zero-filled lines from the heap, gives them back
 * and finds the last line with text.
 */
#include "story/message_buffer.h"

#include <cstring>

#include "platform/dos/heap.h"

namespace yarnloom {

MessageBuffer message_buffer;

namespace {
constexpr std::size_t buffer_bytes = sizeof(MessageLine) * message_buffer_lines;
}  // namespace

void allocate_message_buffer() {
  free_message_buffer();
  void* block = platform_heap_getmem(buffer_bytes);
  std::memset(block, 0, buffer_bytes);
  message_buffer.lines = static_cast<MessageLine*>(block);
}

void free_message_buffer() {
  if (message_buffer.lines == nullptr) return;
  platform_heap_freemem(message_buffer.lines, buffer_bytes);
  message_buffer.lines = nullptr;
}

std::int16_t recount_message_lines() {
  std::int16_t n = message_buffer.max_lines;
  while (n > 1 && message_buffer.lines[n].length == 0) --n;
  return n < 1 ? 1 : n;
}

void reset_message_buffer() {
  free_message_buffer();
  message_buffer = MessageBuffer{};
}

}  // namespace yarnloom
