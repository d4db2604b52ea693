// DOS memory blocks (functions 48h allocate, 49h free) from a first-fit arena.
//
// Contract: the arena is one contiguous area of LTL_DOSMEM kilobytes (1 to 640, default 512),
// made on first use. Blocks are whole 16-byte paragraphs, 16-byte aligned, taken from the
// lowest free area that fits (first fit); freeing merges neighbouring free areas. There is
// no control-block overhead, so the largest free block is exactly the largest free area.
//   - platform_dos_allocate: the block, or nullptr with DOS error 8 (insufficient memory)
//     and the largest number of paragraphs that could have been given; a request of 0
//     paragraphs also fails with error 8.
//   - platform_dos_free: 0, or DOS error 9 (invalid memory block address) for a pointer that
//     is not the start of an allocated block.
// The contents of a new block are undefined (the kit zero-fills). Under AddressSanitizer,
// free areas are poisoned so a stray access to them is caught.
#pragma once

#include <cstddef>
#include <cstdint>

struct DosAllocation {
  std::uint8_t* block = nullptr;
  int error = 0;                         // 0, or 8 when the request could not be met
  std::uint16_t largest_paragraphs = 0;  // on failure: the largest request that would work
};

DosAllocation platform_dos_allocate(std::uint16_t paragraphs);
int platform_dos_free(std::uint8_t* block);
// Paragraphs in the largest free area (what a request for FFFFh paragraphs is offered).
std::uint16_t platform_dos_largest_paragraphs();

// Drops every block and makes a fresh arena of the given size in bytes (rounded down to
// paragraphs); 0 takes the size from LTL_DOSMEM again. For tests.
void platform_dos_memory_reset(std::size_t arena_bytes = 0);
