/*
 * Checks heap texts by the bytes they take from the program heap and by the warning given when it
 * runs short. SetUp notes the heap use and collects standard output in a string, so sizes are
 * compared as differences and the trace line can be read back.
 */
#include "kit/util/heap_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/heap.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace {

// The trace output is the standard output until a capture file is opened.
std::string standard_output;
void capture_output(std::string_view bytes) {
  standard_output.append(bytes);
}

class HeapTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_whole_kit_for_test();
    standard_output.clear();
    platform_set_stdout_writer(capture_output);
    used_at_start_ = platform_heap_used();
  }
  void TearDown() override {
    // Works whether or not the test left a text behind, since a null reference is left alone.
    freestr(ref_);
    platform_heap_set_budget(kDefaultHeapBudget);
    platform_set_stdout_writer(nullptr);
  }
  HeapText ref_ = nullptr;
  std::size_t used_at_start_ = 0;
};

TEST_F(HeapTextTest, TakesExactlyItsLengthPlusOneByte) {
  savestr(ref_, "HELLO");
  EXPECT_EQ(heap_text_view(ref_), "HELLO");
  EXPECT_EQ(ref_[0], 5);
  EXPECT_EQ(platform_heap_used() - used_at_start_, 6u);
  // An empty text is not null: it still owns one byte, its length of 0.
  savestr(ref_, "");
  EXPECT_EQ(heap_text_view(ref_), "");
  EXPECT_EQ(platform_heap_used() - used_at_start_, 1u);
  EXPECT_EQ(standard_output, "");
}

TEST_F(HeapTextTest, StoringAgainFreesTheOldBlockFirst) {
  savestr(ref_, Text<255>(std::string(200, 'a')));
  savestr(ref_, "short");
  // Had the old block stayed, its 201 bytes would be counted as well.
  EXPECT_EQ(platform_heap_used() - used_at_start_, 6u);
  savestr(ref_, heap_text_view(ref_));  // its own text
  EXPECT_EQ(heap_text_view(ref_), "short");
  EXPECT_EQ(platform_heap_used() - used_at_start_, 6u);
}

TEST_F(HeapTextTest, AppendJoinsAndCutsAt255) {
  savestr(ref_, "C:\\PCB\\CALLER");
  savestr_append(ref_, "2");
  EXPECT_EQ(heap_text_view(ref_), "C:\\PCB\\CALLER2");
  savestr(ref_, Text<255>(std::string(200, 'x')));
  savestr_append(ref_, Text<128>(std::string(100, 'y')));
  // 200 + 55 makes 255, the most one length byte can tell; the other 45 characters are lost.
  EXPECT_EQ(heap_text_view(ref_), std::string(200, 'x') + std::string(55, 'y'));
  EXPECT_EQ(platform_heap_used() - used_at_start_, 256u);
}

TEST_F(HeapTextTest, FreeSetsNullAndLeavesNullAlone) {
  freestr(ref_);
  EXPECT_EQ(ref_, nullptr);
  EXPECT_EQ(heap_text_view(ref_), "");
  savestr(ref_, "x");
  freestr(ref_);
  EXPECT_EQ(ref_, nullptr);
  EXPECT_EQ(platform_heap_used(), used_at_start_);
}

TEST_F(HeapTextTest, ShortHeapWarnsAndStillStores) {
  platform_heap_set_budget(used_at_start_ + 103);  // exactly the length + 100 bytes: no warning
  savestr(ref_, "ABC");
  EXPECT_EQ(standard_output, "");
  // Returns the four bytes, so that the next budget leaves exactly 102 free, one below the limit
  // of 3 + 100.
  freestr(ref_);
  platform_heap_set_budget(used_at_start_ + 102);
  savestr(ref_, "ABC");
  EXPECT_EQ(heap_text_view(ref_), "ABC");
  EXPECT_EQ(standard_output, "out of heap, savestr: [ABC]\r\n");
}

TEST_F(HeapTextTest, NoRoomAtAllIsHeapOverflow) {
  // The statement runs in a child process, so its exit does not end the test run. Three bytes are
  // free, but "ABC" needs four with its length byte.
  EXPECT_EXIT(
      {
        platform_heap_set_budget(platform_heap_used() + 3);
        savestr(ref_, "ABC");
      },
      ::testing::ExitedWithCode(203), "Runtime error 203");
}

}  // namespace

}  // namespace lintel
