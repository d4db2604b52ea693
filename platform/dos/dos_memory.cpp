/*
 * Serves DOS memory blocks out of one host allocation, with the bookkeeping in a separate ordered
 * list of areas that covers it without gaps. Allocating splits a free area and freeing joins it to
 * its free neighbours, so two free areas never stand side by side. The public calls share one
 * arena per process, made when first needed, and nothing here locks it. A reset replaces the
 * arena, after which earlier block pointers must not be used.
 */
#include "platform/dos/dos_memory.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/dos/environment.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LTL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LTL_ASAN 1
#endif
#ifdef LTL_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
// Without the sanitizer the arguments are still evaluated, so they count as used, but nothing is
// marked.
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr std::size_t kParagraph = 16;
constexpr std::size_t kDefaultKilobytes = 512;
constexpr std::size_t kMaxKilobytes = 640;  // conventional memory; keeps counts in 16 bits
constexpr int kErrorInsufficientMemory = 8;
constexpr int kErrorInvalidBlock = 9;

// One area of the arena, free or in use, in paragraphs. The list covers the arena in order.
struct Area {
  std::size_t start = 0;
  std::size_t paragraphs = 0;
  bool in_use = false;
};

struct Arena {
  std::uint8_t* memory = nullptr;
  std::size_t paragraphs = 0;
  std::vector<Area> areas;
};

Arena arena;
// Kept apart from arena.memory because a size below 16 bytes gives an arena with no memory that
// still counts as made.
bool arena_made = false;

// The whole text must be a number: "4" gives 4096 bytes, while "4k", "0" or a number too large for
// size_t falls back to the default. A value that parses but exceeds the maximum is cut to it.
std::size_t configured_bytes() {
  std::optional<std::string> value = platform_getenv("LTL_DOSMEM");
  std::size_t kilobytes = kDefaultKilobytes;
  if (value && !value->empty()) {
    std::size_t parsed = 0;
    auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), parsed);
    if (error == std::errc() && end == value->data() + value->size() && parsed >= 1) {
      kilobytes = std::min(parsed, kMaxKilobytes);
    }
  }
  return kilobytes * 1024;
}

void release_arena() {
  if (arena.memory != nullptr) {
    // The poison marks must go before the memory returns to the heap, where its next owner may use
    // it.
    UNPOISON(arena.memory, arena.paragraphs * kParagraph);
    ::operator delete(arena.memory, std::align_val_t(kParagraph));
  }
  arena = Arena{};
  arena_made = false;
}

void make_arena(std::size_t bytes) {
  release_arena();
  // The cap covers sizes passed to a reset too, so an arena has at most 40960 paragraphs.
  bytes = std::min(bytes, kMaxKilobytes * 1024);
  arena.paragraphs = bytes / kParagraph;
  if (arena.paragraphs > 0) {
    arena.memory = static_cast<std::uint8_t*>(
        ::operator new(arena.paragraphs* kParagraph, std::align_val_t(kParagraph)));
    arena.areas.push_back(Area{0, arena.paragraphs, false});
    POISON(arena.memory, arena.paragraphs * kParagraph);
  }
  arena_made = true;
}

Arena& the_arena() {
  if (!arena_made) make_arena(configured_bytes());
  return arena;
}

std::uint16_t largest_free(const Arena& a) {
  std::size_t largest = 0;
  for (const Area& area : a.areas) {
    if (!area.in_use) largest = std::max(largest, area.paragraphs);
  }
  return static_cast<std::uint16_t>(std::min<std::size_t>(largest, 0xFFFF));
}

}  // namespace

DosAllocation platform_dos_allocate(std::uint16_t paragraphs) {
  Arena& a = the_arena();
  DosAllocation result;
  if (paragraphs > 0) {
    for (std::size_t i = 0; i < a.areas.size(); ++i) {
      Area& area = a.areas[i];
      if (area.in_use || area.paragraphs < paragraphs) continue;
      if (area.paragraphs > paragraphs) {
        Area rest{area.start + paragraphs, area.paragraphs - paragraphs, false};
        area.paragraphs = paragraphs;
        // The insertion may move the vector's storage and leave `area` dangling, so the code below
        // goes through the index. A request for 10 from a free 64 leaves {0, 10} here and {10, 54}
        // after it.
        a.areas.insert(a.areas.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
      }
      a.areas[i].in_use = true;
      result.block = a.memory + a.areas[i].start * kParagraph;
      UNPOISON(result.block, std::size_t{paragraphs} * kParagraph);
      return result;
    }
  }
  result.error = kErrorInsufficientMemory;
  result.largest_paragraphs = largest_free(a);
  return result;
}

int platform_dos_free(std::uint8_t* block) {
  Arena& a = the_arena();
  // A lower address is refused first, since its offset would wrap around when made unsigned.
  if (block == nullptr || block < a.memory) return kErrorInvalidBlock;
  std::size_t offset = static_cast<std::size_t>(block - a.memory);
  if (offset % kParagraph != 0) return kErrorInvalidBlock;
  auto found = std::find_if(a.areas.begin(), a.areas.end(),
                            [&](const Area& area) { return area.start == offset / kParagraph; });
  if (found == a.areas.end() || !found->in_use) return kErrorInvalidBlock;

  found->in_use = false;
  // Must precede the merging, which changes the paragraph counts and may erase `found`.
  POISON(block, found->paragraphs * kParagraph);
  // Merge with the free neighbours, the following one first so `found` stays valid.
  auto next = found + 1;
  if (next != a.areas.end() && !next->in_use) {
    found->paragraphs += next->paragraphs;
    a.areas.erase(next);
  }
  if (found != a.areas.begin()) {
    auto previous = found - 1;
    if (!previous->in_use) {
      previous->paragraphs += found->paragraphs;
      a.areas.erase(found);
    }
  }
  return 0;
}

std::uint16_t platform_dos_largest_paragraphs() {
  return largest_free(the_arena());
}

void platform_dos_memory_reset(std::size_t arena_bytes) {
  make_arena(arena_bytes == 0 ? configured_bytes() : arena_bytes);
}
