/*
 * Hands out zeroed DOS memory in 16-byte paragraphs and takes it back through the caller's own
 * reference. A refused request ends the program, so a caller that can do with less asks
 * largest_free_block first, as copy_file does.
 */
#include "kit/files/memory_blocks.h"

#include <cstring>

#include "kit/files/dos_file_layer.h"
#include "kit/files/text_file.h"
#include "kit/files/trace_output.h"
#include "kit/util/numbers.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/runtime.h"

namespace lintel {

namespace {

constexpr std::uint32_t kParagraphBytes = 16;
constexpr int kFatalExitCode = 99;

}  // namespace

void dos_getmem(DosBlock& reference, std::uint16_t size) {
  // Rounds up: 17 bytes give (17 + 15) / 16 = 2 paragraphs, while 16 give 1.
  auto paragraphs =
      static_cast<std::uint16_t>((std::uint32_t{size} + kParagraphBytes - 1) / kParagraphBytes);
  DosAllocation got = platform_dos_allocate(paragraphs);
  if (got.block == nullptr) {
    // Only the sysop sees this: it goes to the local screen, not to the caller.
    TextFile& out = trace_output_state.standard_output;
    text_write(out, "\r\n");
    text_write(out, "dos_getmem: Can't allocate " + word_text(size) + " bytes.");
    text_write(out, "\r\n");
    // The refused allocation itself tells the largest size, in paragraphs: 346 become 5536 bytes.
    std::uint32_t largest = std::uint32_t{got.largest_paragraphs} * kParagraphBytes;
    text_write(out, "Largest available block is " + long_text(static_cast<std::int32_t>(largest)) +
                        " bytes.");
    halt(kFatalExitCode);
  }
  reference = got.block;
  // Clears the requested bytes only, not the rest of the last paragraph.
  std::memset(reference, 0, size);
}

void free_dos_block(DosBlock& reference) {
  if (reference == nullptr) return;
  platform_dos_free(reference);
  reference = nullptr;
}

std::uint32_t largest_free_block() {
  return std::uint32_t{platform_dos_largest_paragraphs()} * kParagraphBytes;
}

}  // namespace lintel
