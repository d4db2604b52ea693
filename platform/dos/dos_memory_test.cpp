/*
 * Exercises block placement, merging, error codes, poisoning and the size setting through the
 * public calls alone. The arena belongs to the whole process, so the fixture gives each of its
 * tests a fresh small one and afterwards restores the configured size. The setting test stands
 * outside the fixture because it makes its own arenas from the environment.
 */
#include "platform/dos/dos_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class DosMemoryTest : public testing::Test {
 protected:
  // 64 paragraphs: small enough to fill in a test.
  void SetUp() override { platform_dos_memory_reset(64 * 16); }
  // Also drops whatever blocks a test left allocated.
  void TearDown() override { platform_dos_memory_reset(); }
};

TEST_F(DosMemoryTest, FirstFitReusesTheLowestHoleThatFits) {
  DosAllocation a = platform_dos_allocate(10);
  DosAllocation b = platform_dos_allocate(20);
  DosAllocation c = platform_dos_allocate(10);
  ASSERT_NE(a.block, nullptr);
  ASSERT_NE(b.block, nullptr);
  ASSERT_NE(c.block, nullptr);
  EXPECT_EQ(b.block, a.block + 10 * 16);
  EXPECT_EQ(c.block, b.block + 20 * 16);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.block) % 16, 0u);

  ASSERT_EQ(platform_dos_free(a.block), 0);
  ASSERT_EQ(platform_dos_free(b.block), 0);  // merges with a's hole: 30 paragraphs at the start
  DosAllocation d = platform_dos_allocate(25);
  EXPECT_EQ(d.block, a.block);
  // Holes of 5 paragraphs at 25 and 24 at 40 both fit, so this tells first fit from a search that
  // starts at the end.
  DosAllocation e = platform_dos_allocate(5);
  EXPECT_EQ(e.block, a.block + 25 * 16);  // the rest of the first hole, not the end
}

TEST_F(DosMemoryTest, LargestFreeBlockFollowsAllocationAndMerging) {
  EXPECT_EQ(platform_dos_largest_paragraphs(), 64);
  DosAllocation a = platform_dos_allocate(16);
  DosAllocation b = platform_dos_allocate(16);
  DosAllocation c = platform_dos_allocate(16);
  EXPECT_EQ(platform_dos_largest_paragraphs(), 16);
  platform_dos_free(b.block);
  // The hole at 16 and the free end at 48 are 16 each, but c lies between them, so they do not add
  // up.
  EXPECT_EQ(platform_dos_largest_paragraphs(), 16);
  platform_dos_free(c.block);  // merges b's hole, c and the free end
  EXPECT_EQ(platform_dos_largest_paragraphs(), 48);
  platform_dos_free(a.block);
  EXPECT_EQ(platform_dos_largest_paragraphs(), 64);
}

TEST_F(DosMemoryTest, RefusedRequestReportsErrorEightAndTheLargestOffer) {
  DosAllocation a = platform_dos_allocate(40);
  ASSERT_NE(a.block, nullptr);
  // 64 less 40 leaves 24, one paragraph short of this request.
  DosAllocation refused = platform_dos_allocate(25);
  EXPECT_EQ(refused.block, nullptr);
  EXPECT_EQ(refused.error, 8);
  EXPECT_EQ(refused.largest_paragraphs, 24);
  DosAllocation everything = platform_dos_allocate(0xFFFF);
  EXPECT_EQ(everything.error, 8);
  EXPECT_EQ(everything.largest_paragraphs, 24);
  // Fails even though 24 paragraphs are free.
  EXPECT_EQ(platform_dos_allocate(0).error, 8);
}

TEST_F(DosMemoryTest, FreeingSomethingThatIsNotABlockGivesErrorNine) {
  DosAllocation a = platform_dos_allocate(4);
  EXPECT_EQ(platform_dos_free(nullptr), 9);
  // One paragraph in, the address passes the alignment check and is refused because no area starts
  // there.
  EXPECT_EQ(platform_dos_free(a.block + 16), 9);  // inside the block, not its start
  EXPECT_EQ(platform_dos_free(a.block), 0);
  // The area at this address still exists, merged with the rest of the arena, but is no longer in
  // use.
  EXPECT_EQ(platform_dos_free(a.block), 9);  // twice
  int outside = 0;
  EXPECT_EQ(platform_dos_free(reinterpret_cast<std::uint8_t*>(&outside)), 9);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(DosMemoryTest, StrayAccessToFreeMemoryIsCaught) {
  DosAllocation a = platform_dos_allocate(2);
  volatile std::uint8_t* inside = a.block;
  inside[31] = 1;  // the block's last byte is fine
  // Byte 32 is the first of the free area behind the block. The death test makes the access in a
  // child process, so this one carries on.
  EXPECT_DEATH(inside[32] = 1, "use-after-poison");
  platform_dos_free(a.block);
  EXPECT_DEATH(inside[0] = 1, "use-after-poison");
}
#endif

TEST(DosMemorySettingTest, ArenaSizeComesFromLtlDosmemInKilobytes) {
  struct Case {
    const char* value;
    std::uint16_t paragraphs;
  };
  // A kilobyte is 64 paragraphs, so even the 640 KB case, 40960, fits in 16 bits.
  const Case cases[] = {
      {"4", 4 * 64},  {"640", 640 * 64},  {"2048", 640 * 64},  // more than 640 KB is cut
      {"", 512 * 64}, {"lots", 512 * 64}, {"0", 512 * 64},     // unusable: the default
  };
  for (const Case& c : cases) {
    // Must come before the reset, since the setting is read only when an arena is made.
    setenv("LTL_DOSMEM", c.value, 1);
    platform_dos_memory_reset();
    EXPECT_EQ(platform_dos_largest_paragraphs(), c.paragraphs) << "LTL_DOSMEM=" << c.value;
  }
  unsetenv("LTL_DOSMEM");
  platform_dos_memory_reset();
}

}  // namespace
