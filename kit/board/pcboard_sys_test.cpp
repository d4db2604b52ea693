/*
 * Checks parsing, the logged-in test and the writing back of PCBOARD.SYS. The first group works on
 * byte strings in memory, built by sys_block and given to parse_pcboard_sys. The second group
 * sends real files through read_pcboard_sys_file and save_pcboard_sys. Both use the global state
 * of the kit, so the fixtures reset it before each test.
 */
#include "kit/board/pcboard_sys.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/board/call_info.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace {

// A PCBOARD.SYS block for a caller, every other byte blank.
std::string sys_block(std::string_view full_name, std::string_view record_number) {
  // Offset 84 is the full name and 23 the record number. The record number must be exactly two
  // characters, or the replacement would change the length and shift the fields behind it.
  std::string b(144, ' ');
  b.replace(84, full_name.size(), full_name);
  b.replace(23, 2, record_number);
  return b;
}

class PcboardSysTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_whole_kit_for_test(); }
};

TEST_F(PcboardSysTest, DefaultsAreBlanksWithDisplayOnLocalAnd19200) {
  pcboard_sys_defaults();
  std::string b = pcboard_sys_bytes(pcboard_sys);
  EXPECT_TRUE(b.empty());  // nothing was read, so nothing would be written
  EXPECT_EQ(pcboard_sys.block.display.raw(), "-1");
  EXPECT_EQ(pcboard_sys.block.connect_speed.raw(), "Local");
  EXPECT_EQ(pcboard_sys.block.port_speed.raw(), "19200");
  EXPECT_EQ(pcboard_sys.block.full_name.raw(), std::string(25, ' '));
}

// The sizes lie on both sides of the two limits, 144 for the block and 144 + 1000 = 1144 for
// everything kept. The 26-letter pattern shows a byte lost or moved at the split, since 144 is not
// a multiple of 26.
TEST_F(PcboardSysTest, ParseKeepsCountsAndWritesBackExactlyWhatWasRead) {
  struct Case {
    std::size_t size;
    std::uint16_t block, tail;
  } cases[] = {{0, 0, 0},     {128, 128, 0},     {144, 144, 0},
               {145, 144, 1}, {1144, 144, 1000}, {1500, 144, 1000}};
  for (const Case& c : cases) {
    std::string bytes;
    for (std::size_t i = 0; i < c.size; ++i) bytes += static_cast<char>('A' + i % 26);
    PcboardSysImage image;
    parse_pcboard_sys(bytes, image);
    EXPECT_EQ(image.block_count, c.block) << c.size;
    EXPECT_EQ(image.tail_count, c.tail) << c.size;
    EXPECT_EQ(pcboard_sys_bytes(image), bytes.substr(0, 1144)) << c.size;
  }
}

TEST_F(PcboardSysTest, ShortFileLeavesTheRestOfTheBlockZero) {
  PcboardSysImage image;
  // Filled with 'x' first, so the test passes only if parsing clears the block. Thirty bytes do
  // not reach the name at offset 84.
  std::memset(&image.block, 'x', sizeof image.block);
  parse_pcboard_sys(std::string(30, 'A'), image);
  EXPECT_EQ(image.block.full_name.bytes[0], 0);
  EXPECT_FALSE(caller_logged_in(image.block));
}

// Record numbers with a NUL byte carry an explicit length of 2, as a plain literal would end at
// the NUL. The names probe the limit of 32: code 31 and a blank are refused, '!' (33) is accepted.
TEST_F(PcboardSysTest, NotLoggedInByNameOrRecordNumber) {
  struct Case {
    std::string_view name;
    std::string_view record;
    bool logged_in;
  } cases[] = {
      {"JOHN DOE", {"\x05\x00", 2}, true},
      {"JOHN DOE", "  ", false},
      {"JOHN DOE", "-1", false},
      {"JOHN DOE", "1-", true},
      {"JOHN DOE", " -", true},
      {" JOHN", {"\x05\x00", 2}, false},
      {std::string_view("\x1FJOHN", 5), {"\x05\x00", 2}, false},
      {"!", {"\x00\x00", 2}, true},  // record number 0 is refused later, by the USERS read
  };
  for (const Case& c : cases) {
    std::string b = sys_block(c.name, c.record);
    PcboardSysImage image;
    parse_pcboard_sys(b, image);
    EXPECT_EQ(caller_logged_in(image.block), c.logged_in) << c.name << "/" << c.record;
  }
}

TEST_F(PcboardSysTest, ApplyTakesTheCallersFacts) {
  std::string b = sys_block("JOHN DOE", std::string_view("\x02\x00", 2));
  b.replace(11, 1, "Y");
  // Five characters fill the field exactly; the blank at the end is trimmed on its way into
  // call_info.
  b.replace(18, 5, "9600 ");
  b.replace(25, 15, "JOHN");
  b.replace(80, 4, ".FR ");
  PcboardSysImage image;
  parse_pcboard_sys(b, image);
  apply_pcboard_sys(image);
  EXPECT_FALSE(called_locally(image.block));
  EXPECT_TRUE(caller_has_graphics(image.block));
  EXPECT_EQ(call_info.speed_text, "9600");
  EXPECT_EQ(call_info.first_name, "JOHN");
  EXPECT_EQ(call_info.language, ".FR");

  // The same image is parsed again, so values of the first caller must not survive.
  b.replace(18, 5, "Local");
  b.replace(11, 1, "7");
  parse_pcboard_sys(b, image);
  apply_pcboard_sys(image);
  EXPECT_TRUE(called_locally(image.block));
  EXPECT_FALSE(caller_has_graphics(image.block));
  EXPECT_EQ(call_info.speed_text, "Local");
}

}  // namespace

}  // namespace lintel

#include "kit/board/pcboard_test_dir.h"
#include "kit/board/pcboard_users.h"
#include "platform/dos/dos_files.h"
#include "platform/time/clock.h"

namespace lintel {

namespace {

class PcboardSysFileTest : public PcboardFileTest {
 protected:
  void SetUp() override {
    PcboardFileTest::SetUp();
    // Set after the base SetUp, which resets the kit and makes the directory that path() builds
    // on.
    call_info.pcboard_sys_path = path("PCBOARD.SYS");
  }
};

// With 128 bytes the conference word is outside the file, with 143 just its low byte goes out, and
// with 144 both bytes do. The 2000-byte file comes back cut to 1144.
TEST_F(PcboardSysFileTest, WrittenBackWithExactlyTheBytesRead) {
  // The conference word at 142 goes out only as far as the block was read.
  for (std::size_t size : {128, 143, 144, 600, 1144, 2000}) {
    std::string bytes = sys_block("JOHN DOE", std::string_view("\x02\x00", 2));
    bytes.resize(size, 'T');
    write_file("PCBOARD.SYS", bytes);
    ASSERT_EQ(read_pcboard_sys_file(call_info.pcboard_sys_path.view(), pcboard_sys),
              PcboardSysStatus::kOk);
    user_record.conference = 7;
    save_pcboard_sys();
    std::string expected = bytes.substr(0, 1144);
    if (size > 142) expected[142] = 7;
    if (size > 143) expected[143] = 0;
    EXPECT_EQ(read_file("PCBOARD.SYS"), expected) << size;
  }
}

TEST_F(PcboardSysFileTest, MissingShortOrBlankFiles) {
  // No file has been written yet, so the open itself fails.
  EXPECT_EQ(read_pcboard_sys_file(call_info.pcboard_sys_path.view(), pcboard_sys),
            PcboardSysStatus::kCantOpen);
  // In turn: nothing read, a file that ends before the name at 84, a blank name, and a record
  // number of "-1".
  for (std::string bytes :
       {std::string(), std::string(60, 'A'), std::string(144, ' '), sys_block("JOHN", "-1")}) {
    write_file("PCBOARD.SYS", bytes);
    EXPECT_EQ(read_pcboard_sys_file(call_info.pcboard_sys_path.view(), pcboard_sys),
              PcboardSysStatus::kNotLoggedIn)
        << bytes.size();
    // The count is kept even when the caller is refused.
    EXPECT_EQ(pcboard_sys.block_count, std::min<std::size_t>(bytes.size(), 144));
  }
}

}  // namespace

}  // namespace lintel
