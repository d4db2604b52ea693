/*
 * Exercises moving and copying on real files in a scratch directory and compares the bytes left
 * there afterwards. The fixture gathers reports in `shown`, and lines sent to standard output land
 * in `trace_lines`, so a test can tell a silent outcome from a reported one. DOS memory is reset
 * around each test because the copy sizes its buffer from the largest free block.
 */
#include "kit/files/file_moving.h"

#include <filesystem>
#include <string>

#include "kit/files/files_test_support.h"
#include "kit/files/memory_blocks.h"
#include "platform/dos/dos_memory.h"

namespace lintel {

namespace {

using files_test::read_host_file;
using files_test::shown;
using files_test::write_host_file;

class FileMovingTest : public files_test::CallerFilesTest {
 protected:
  void SetUp() override {
    CallerFilesTest::SetUp();
    platform_dos_memory_reset();
  }
  void TearDown() override {
    files_test::set_env("LTL_DISK_LIMIT", nullptr);
    platform_dos_memory_reset();
    CallerFilesTest::TearDown();
  }
  bool exists(std::string_view name) const { return std::filesystem::exists(path(name)); }
};

// The i / 251 term keeps equal offsets in successive buffers from matching: i * 7 alone gives 0 at
// both byte 0 and byte 32768, but the added 130 makes the second one differ. A buffer written
// twice would therefore show.
std::string numbered_bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

TEST_F(FileMovingTest, MoveRenamesAndBringsTheTimeToThePresent) {
  write_host_file(path("story3"), "Once upon a time\r\n");
  // A rename alone would keep this time of 30 days ago, so the later check passes only if the move
  // also touched the file.
  auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  std::filesystem::last_write_time(path("story3"), old_time);
  move_file(path("story3"), path("story3.OLD"));
  EXPECT_FALSE(exists("story3"));
  EXPECT_EQ(read_host_file(path("story3.OLD")), "Once upon a time\r\n");
  EXPECT_GT(std::filesystem::last_write_time(path("story3.OLD")), old_time + std::chrono::hours(1));
  EXPECT_EQ(shown, "");
}

TEST_F(FileMovingTest, MoveReplacesAnExistingTarget) {
  write_host_file(path("story3"), "new text");
  // Longer than the new text, so a target that was overwritten without being emptied would keep a
  // visible tail.
  write_host_file(path("story3.OLD"), "an older story that was longer");
  move_file(path("story3"), path("story3.OLD"));
  EXPECT_FALSE(exists("story3"));
  EXPECT_EQ(read_host_file(path("story3.OLD")), "new text");
}

// The rename fails, then the copy cannot open the source and returns before it creates the target.
TEST_F(FileMovingTest, MovingAMissingFileDoesNothingAndReportsNothing) {
  move_file(path("nosuch"), path("nosuch.OLD"));
  EXPECT_FALSE(exists("nosuch.OLD"));
  EXPECT_EQ(shown, "");
  EXPECT_TRUE(files_test::trace_lines.empty());
}

TEST_F(FileMovingTest, AFileMovedOntoItselfIsKept) {
  write_host_file(path("story3"), "keep me");
  move_file(path("story3"), path("STORY3"));  // names are case-insensitive
  EXPECT_EQ(read_host_file(path("story3")), "keep me");
  EXPECT_FALSE(copy_file(path("story3"), path("story3")));
  EXPECT_EQ(read_host_file(path("story3")), "keep me");
}

TEST_F(FileMovingTest, CopySizes) {
  // The buffer is 32768 bytes: an exact multiple ends with a read of nothing.
  for (std::size_t size : {0u, 1u, 32767u, 32768u, 65536u, 100000u}) {
    // 100000 bytes take three full buffers and a last one of 1696; for size 0 the first read and
    // write both give 0, which counts as complete.
    SCOPED_TRACE(size);
    std::string bytes = numbered_bytes(size);
    write_host_file(path("source"), bytes);
    EXPECT_TRUE(copy_file(path("source"), path("target")));
    EXPECT_EQ(read_host_file(path("target")), bytes);
    EXPECT_EQ(read_host_file(path("source")), bytes);
  }
}

TEST_F(FileMovingTest, AFullDiskRemovesThePartialCopyAndTheMoveKeepsTheSource) {
  std::string bytes = numbered_bytes(5000);
  write_host_file(path("source"), bytes);
  write_host_file(path("target"), "in the way");
  files_test::set_env("LTL_DISK_LIMIT", "1000");
  platform_dos_files_reset();
  EXPECT_FALSE(copy_file(path("source"), path("target")));
  EXPECT_FALSE(exists("target"));
  EXPECT_NE(shown.find("Sorry, no disk space for " + path("target")), std::string::npos);

  // Renaming over an existing name fails, so the move copies, and the copy fails.
  write_host_file(path("target"), "in the way");
  platform_dos_files_reset();
  // Emptied so that the message of the first copy cannot satisfy the check after the move.
  shown.clear();
  move_file(path("source"), path("target"));
  EXPECT_EQ(read_host_file(path("source")), bytes);
  EXPECT_NE(shown.find("Sorry, no disk space for "), std::string::npos);
}

// The size works out as 2048 - 2048 = 0, so the copy reports and returns before dos_getmem, which
// would end the program.
TEST_F(FileMovingTest, NoMemoryForTheCopyBuffer) {
  write_host_file(path("source"), "some bytes");
  platform_dos_memory_reset(2048);  // all of it is kept free for others
  EXPECT_FALSE(copy_file(path("source"), path("target")));
  EXPECT_NE(shown.find("Can't allocate COPY_FILE buffer!"), std::string::npos);
  EXPECT_EQ(read_host_file(path("target")), "");  // created empty, as the copy began
}

TEST_F(FileMovingTest, ACopyUsesWhatMemoryThereIs) {
  platform_dos_memory_reset(2048 + 64);  // a buffer of 64 bytes
  std::string bytes = numbered_bytes(1000);
  write_host_file(path("source"), bytes);
  // 1000 bytes pass through as 15 buffers of 64 and one of 40, and that short write ends the loop.
  EXPECT_TRUE(copy_file(path("source"), path("target")));
  EXPECT_EQ(read_host_file(path("target")), bytes);
  EXPECT_EQ(largest_free_block(), 2048u + 64u);
}

}  // namespace

}  // namespace lintel
