/*
 * Checks the budget arithmetic relative to the bytes already in use, so earlier allocations do not
 * matter.
 */
#include "platform/dos/heap.h"

#include <gtest/gtest.h>

namespace {

class HeapTest : public ::testing::Test {
 protected:
  // The budget is shared by the whole process, so it is put back.
  void TearDown() override { platform_heap_set_budget(kDefaultHeapBudget); }
};

TEST_F(HeapTest, BudgetLessUsedIsTheLargestFreeBlock) {
  platform_heap_set_budget(platform_heap_used() + 100);
  void* a = platform_heap_getmem(60);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(platform_heap_max_avail(), 40u);
  void* b = platform_heap_getmem(40);
  EXPECT_EQ(platform_heap_max_avail(), 0u);
  platform_heap_freemem(a, 60);
  EXPECT_EQ(platform_heap_max_avail(), 60u);
  platform_heap_freemem(b, 40);
  platform_heap_freemem(nullptr, 10);  // nothing to free
  EXPECT_EQ(platform_heap_max_avail(), 100u);
}

TEST_F(HeapTest, ExhaustionIsRuntimeError203) {
  // Runs in a child process, so neither the exit nor the lowered budget reaches this one; 11 bytes
  // exceed the 10 left.
  EXPECT_EXIT(
      {
        platform_heap_set_budget(platform_heap_used() + 10);
        platform_heap_getmem(11);
      },
      ::testing::ExitedWithCode(203), "Runtime error 203");
}

}  // namespace
