#include "kit/util/heap_text.h"

#include <cstring>
#include <string>

#include "kit/util/trace.h"
#include "platform/dos/heap.h"

namespace lintel {

void savestr(HeapText& ref, const Text<255>& s) {
  // s is a text of its own (a view of ref's block arrives converted into a copy), so ref's
  // old block can go first.
  freestr(ref);
  if (platform_heap_max_avail() < s.size() + 100u) {
    trace_text_line("out of heap, savestr: [" + s.str() + "]");
  }
  auto* block = static_cast<std::uint8_t*>(platform_heap_getmem(s.size() + 1u));
  block[0] = s.length;
  std::memcpy(block + 1, s.bytes, s.size());
  ref = block;
}

void savestr_append(HeapText& ref, const Text<128>& s) {
  savestr(ref, Text<255>(heap_text_view(ref)) + s);
}

void freestr(HeapText& ref) {
  if (ref == nullptr) return;
  platform_heap_freemem(ref, ref[0] + 1u);
  ref = nullptr;
}

std::string_view heap_text_view(HeapText ref) {
  if (ref == nullptr) return {};
  return std::string_view(reinterpret_cast<const char*>(ref + 1), ref[0]);
}

}  // namespace lintel
