// Heap texts: one text kept on the program heap in exactly its length + 1 bytes (the length
// byte, then the characters).
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/util/text.h"

namespace lintel {

// Null, or a block owned by the holder. Only savestr, savestr_append and freestr allocate or
// free one.
using HeapText = std::uint8_t*;

// Stores s in ref, freeing what ref held first; s may be ref's own text. When the heap is short
// (less than the length + 100 bytes free) a warning line goes to the trace output first; an
// allocation that then fails is a fatal run-time error (heap overflow).
void savestr(HeapText& ref, const Text<255>& s);
// ref := ref's text followed by s. REQUIRES: ref holds a text.
void savestr_append(HeapText& ref, const Text<128>& s);
// Frees ref's block and sets ref to null; a null ref is left alone.
void freestr(HeapText& ref);

// The text ref holds; empty for null. Valid until ref is stored or freed again.
std::string_view heap_text_view(HeapText ref);

}  // namespace lintel
