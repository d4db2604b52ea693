// Large buffers from DOS memory, apart from the program heap. Running out is fatal.
#pragma once

#include <cstdint>

namespace lintel {

// A DOS memory block: its first byte (offset 0 of its segment); nullptr is the nil reference.
using DosBlock = std::uint8_t*;

// Allocates size bytes (at most 65520) in whole paragraphs and zero-fills them, or writes
// the shortage on the local screen and ends the program with exit code 99.
void dos_getmem(DosBlock& reference, std::uint16_t size);
// Frees the block, if any, and sets the reference to nil.
void free_dos_block(DosBlock& reference);
// The largest block DOS could still allocate, in bytes.
std::uint32_t largest_free_block();

}  // namespace lintel
