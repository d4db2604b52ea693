/*
 * Hands out malloc blocks and counts the requested bytes against a budget; sizes are not stored,
 * so the count relies on the caller's figures.
 */
#include "platform/dos/heap.h"

#include <cstdlib>

#include "platform/dos/runtime.h"

namespace {

struct Heap {
  std::size_t budget = kDefaultHeapBudget;
  std::size_t used = 0;
};

Heap heap;

}  // namespace

void* platform_heap_getmem(std::size_t size) {
  if (size > platform_heap_max_avail()) runtime_error(kErrorHeapOverflow);
  // malloc(0) may give null; a block of at least one byte keeps "null" meaning "no block".
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) runtime_error(kErrorHeapOverflow);
  heap.used += size;
  return block;
}

void platform_heap_freemem(void* block, std::size_t size) {
  if (block == nullptr) return;
  std::free(block);
  // Stops at zero, as the unsigned subtraction would otherwise wrap.
  heap.used = size > heap.used ? 0 : heap.used - size;
}

std::size_t platform_heap_max_avail() {
  // A budget lowered below the bytes in use gives 0.
  return heap.used >= heap.budget ? 0 : heap.budget - heap.used;
}

std::size_t platform_heap_used() {
  return heap.used;
}

void platform_heap_set_budget(std::size_t bytes) {
  heap.budget = bytes;
}
