// The program heap of the language run-time: small blocks such as heap texts and the message
// buffer, with a budget so that "largest free block" means something and exhaustion can be
// provoked in tests.
//
// Contract: platform_heap_getmem(n) returns a block of n bytes (n may be 0) or, when the budget
// cannot hold n more bytes, ends the program with run-time error 203 (heap overflow), as the
// run-time's GetMem does. platform_heap_freemem must be given the size the block was taken with.
// The budget counts bytes only; there is no fragmentation, so the largest free block is the
// budget less the bytes in use.
#pragma once

#include <cstddef>

// The budget at program start: 640 KiB, the most a DOS program could ever have had.
constexpr std::size_t kDefaultHeapBudget = 640 * 1024;

void* platform_heap_getmem(std::size_t size);
void platform_heap_freemem(void* block, std::size_t size);

// Bytes that one platform_heap_getmem can still take.
std::size_t platform_heap_max_avail();
std::size_t platform_heap_used();
// Sets the budget (bytes in use still count against it).
void platform_heap_set_budget(std::size_t bytes);
