/*
 * Checks DOS block allocation against a pool whose size each test knows, so that free space can be
 * compared exactly before and after. The cases cover rounding to paragraphs, clearing and reuse of
 * freed memory, and the fatal end when a request does not fit.
 */
#include "kit/files/memory_blocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_memory.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace {

class DosGetmemTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_whole_kit_for_test();
    platform_dos_memory_reset(64 * 1024);
  }
  void TearDown() override { platform_dos_memory_reset(); }
};
using DosGetmemDeathTest = DosGetmemTest;

TEST_F(DosGetmemTest, AllocatesWholeParagraphs) {
  struct Case {
    std::uint16_t size;
    std::uint32_t paragraphs;
  };
  // The sizes sit on both sides of a paragraph's edge, and 65520 is 4095 full paragraphs, the most
  // a request may ask for.
  for (Case c : {Case{1, 1}, Case{16, 1}, Case{17, 2}, Case{20000, 1250}, Case{65520, 4095}}) {
    platform_dos_memory_reset(640 * 1024);
    std::uint32_t before = largest_free_block();
    DosBlock block = nullptr;
    dos_getmem(block, c.size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(before - largest_free_block(), c.paragraphs * 16) << c.size;
    free_dos_block(block);
  }
}

TEST_F(DosGetmemTest, NewBlocksAreZeroAndFreeingSetsNil) {
  DosBlock first = nullptr;
  dos_getmem(first, 4096);
  // Dirties the block so that the zeros found after the second allocation must come from
  // dos_getmem, not from untouched memory.
  std::fill(first, first + 4096, 0xAB);
  DosBlock kept = first;
  free_dos_block(first);
  EXPECT_EQ(first, nullptr);
  free_dos_block(first);  // nil: nothing happens

  DosBlock again = nullptr;
  dos_getmem(again, 4096);
  EXPECT_EQ(again, kept);  // first fit hands out the same memory
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(again[i], 0) << i;
  free_dos_block(again);
  EXPECT_EQ(largest_free_block(), 64u * 1024);
}

TEST_F(DosGetmemDeathTest, RefusedRequestTellsTheSysopAndEndsWith99) {
  DosBlock taken = nullptr;
  dos_getmem(taken, 60000);  // leaves 5536 bytes: 346 paragraphs
  // The statement runs in a child process, so the halt ends that one and the test goes on. 8704
  // bytes exceed the 5536 left.
  EXPECT_EXIT(
      {
        // The local screen's bytes go to standard error, where the death test reads them.
        platform_set_stdout_writer(
            [](std::string_view b) { std::fwrite(b.data(), 1, b.size(), stderr); });
        DosBlock block = nullptr;
        dos_getmem(block, 8704);
      },
      testing::ExitedWithCode(99),
      "^\r\ndos_getmem: Can't allocate 8704 bytes.\r\nLargest available block is 5536 bytes.$");
}

}  // namespace

}  // namespace lintel
