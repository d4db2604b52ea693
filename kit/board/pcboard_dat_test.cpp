/*
 * Checks the reading of PCBOARD.DAT at two levels: the conversions of a colour pair and a port
 * name on tables of cases, and the whole reader on files built from numbered lines. The file tests
 * read into the global board_config, with the log path showing up in call_info. They cover a full
 * file, short, garbage, empty and missing ones, and the DOS memory that the read buffer takes and
 * returns.
 */
#include "kit/board/pcboard_dat.h"

#include <gtest/gtest.h>

namespace lintel {

namespace {

// In the last row "0;1;", ";" and "1234567890" make 15 characters, of which the first 12 stay.
TEST(DefaultColourTest, Line111ThenLine110) {
  struct Case {
    const char* line111;
    const char* line110;
    const char* expected;
  } cases[] = {
      {"1", "44;37", "0;1;44;37"},
      {"0", "37", "0;37"},
      {"0;1", "44;37", "0;1;44;37"},
      {"11", "44;37", "11;44;37"},             // only a lone 1 is widened
      {"0;1;", "1234567890", "0;1;;1234567"},  // cut to 12
  };
  for (const Case& c : cases) EXPECT_EQ(default_colour_of(c.line111, c.line110), c.expected);
}

// What follows the fourth character does not matter, so "COM8:" gives 8; "COM" has no fourth
// character and that of "COMX" is no digit, so both give 0.
TEST(ComPortTest, FourthCharacter) {
  struct Case {
    const char* line;
    std::uint8_t port;
  } cases[] = {{"COM1", 1}, {"COM2", 2}, {"NONE", 0}, {"COM", 0},
               {"", 0},     {"COMX", 0}, {"COM8:", 8}};
  for (const Case& c : cases) EXPECT_EQ(com_port_of_line(c.line), c.port) << c.line;
}

}  // namespace

}  // namespace lintel

#include <cstdio>

#include "kit/board/call_info.h"
#include "kit/board/pcboard_readbas.h"
#include "kit/board/pcboard_test_dir.h"
#include "kit/files/memory_blocks.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_memory.h"

namespace lintel {

namespace {

const std::map<int, std::string> kSampleLines = {
    {1, "PCBOARD.DAT version 14.0"},
    {2, "SAM SYSOP"},
    {5, "-1"},
    {29, "C:\\PCB\\USERS"},
    {30, "C:\\PCB\\CALLER"},
    {33, "C:\\PCB\\FSEC"},
    {41, "C:\\PCB\\USERNET.DAT"},
    {47, "C:\\PCB\\LOGOFF"},
    {52, "COM2"},
    {56, "ATH1"},
    {57, " 0"},
    {61, "-1"},
    {71, " 0"},
    {78, "-1"},
    {81, "-1"},
    {82, " 0"},
    {89, "3"},
    {90, "-1"},
    {91, "2"},
    {93, "30"},
    {94, "The Loom BBS"},
    {96, ".ARC  "},
    {97, "Hello from the sysop"},
    {106, "Goodbye"},
    {110, "44;37"},
    {111, "1"},
    {112, "-1"},
    {113, " 04:30 # nightly"},
    {114, "5"},
    {116, "Y"},
    {119, "1"},
};

class BoardConfigFileTest : public PcboardFileTest {};

TEST_F(BoardConfigFileTest, ReadsEveryLineTheKitUses) {
  // 150 lines reach past 119, the last one read, so no value here comes from the end of the file.
  write_file("PCBOARD.DAT", numbered_lines(kSampleLines, 150));
  BoardConfig& c = board_config;
  ASSERT_TRUE(read_board_config_file(Text<65>(path("PCBOARD.DAT")), c));
  EXPECT_FALSE(c.untested_version);
  EXPECT_EQ(heap_text_view(c.sysop_name), "SAM SYSOP");
  EXPECT_TRUE(c.local_graphics);
  EXPECT_EQ(heap_text_view(c.users_path), "C:\\PCB\\USERS");
  EXPECT_EQ(heap_text_view(call_info.caller_log_path), "C:\\PCB\\CALLER2");  // networked: node 2
  EXPECT_EQ(heap_text_view(c.file_security_path), "C:\\PCB\\FSEC");
  EXPECT_EQ(heap_text_view(c.node_status_path), "C:\\PCB\\USERNET.DAT");
  EXPECT_EQ(heap_text_view(c.logoff_display_file), "C:\\PCB\\LOGOFF");
  EXPECT_EQ(c.com_port, 2);
  EXPECT_EQ(heap_text_view(c.offhook_command), "ATH1");
  EXPECT_FALSE(c.ignore_cts);
  EXPECT_TRUE(c.offhook_after_call);
  EXPECT_FALSE(c.accept_all_input);
  EXPECT_TRUE(c.exit_to_dos);
  EXPECT_TRUE(c.apply_expiration);
  EXPECT_FALSE(c.esc_in_line_input);
  EXPECT_EQ(c.keyboard_timeout, 3);
  EXPECT_TRUE(c.networked);
  EXPECT_EQ(heap_text_view(c.node_number), "2");
  EXPECT_EQ(c.chat_check_seconds, 30);
  EXPECT_EQ(heap_text_view(c.board_name), "The Loom BBS");
  EXPECT_EQ(c.archive_extension, ".ARC");
  EXPECT_EQ(heap_text_view(c.sysop_texts[0]), "Hello from the sysop");
  EXPECT_EQ(heap_text_view(c.sysop_texts[5]), "");
  EXPECT_EQ(heap_text_view(c.sysop_texts[9]), "Goodbye");
  EXPECT_EQ(c.default_colour, "0;1;44;37");
  EXPECT_TRUE(c.event_set);
  // Cleaning trims trailing blanks only when it finds a comment, so the blank after 04:30 stays.
  EXPECT_EQ(c.event_time, "04:30 ");  // cut to 7 before cleaning: the comment is past it
  EXPECT_EQ(c.event_minutes_before, 5);
  EXPECT_TRUE(c.event_keeps_time);
  EXPECT_EQ(c.printer_number, 1);
}

// Version 14.5 passes because only the two digits before the point are compared. The third row is
// 20 characters long with its "14" at 17 and 18, so nothing stands at 21 and 22.
TEST_F(BoardConfigFileTest, OtherVersionsAreFlagged) {
  struct Case {
    const char* line1;
    bool untested;
  } cases[] = {{"PCBOARD.DAT version 14.5", false},
               {"PCBOARD.DAT version 15.0", true},
               {"PCBoard Version 14.0", true},  // "14" not at characters 21 and 22
               {"", true}};
  for (const Case& c : cases) {
    write_file("PCBOARD.DAT", numbered_lines({{1, c.line1}}, 119));
    ASSERT_TRUE(read_board_config_file(Text<65>(path("PCBOARD.DAT")), board_config));
    EXPECT_EQ(board_config.untested_version, c.untested) << c.line1;
  }
}

TEST_F(BoardConfigFileTest, LinesPastTheEndReadAsCtrlZ) {
  const std::string ctrl_z(1, kCtrlZ);
  write_file("PCBOARD.DAT", numbered_lines(kSampleLines, 40));
  ASSERT_TRUE(read_board_config_file(Text<65>(path("PCBOARD.DAT")), board_config));
  EXPECT_EQ(heap_text_view(board_config.users_path), "C:\\PCB\\USERS");
  EXPECT_EQ(heap_text_view(board_config.node_status_path), ctrl_z);
  EXPECT_FALSE(board_config.networked);
  EXPECT_EQ(board_config.keyboard_timeout, 0);
  EXPECT_EQ(board_config.archive_extension, ctrl_z);
  EXPECT_EQ(board_config.default_colour, ctrl_z + ";" + ctrl_z);
  EXPECT_EQ(board_config.event_time, ctrl_z);
  EXPECT_EQ(heap_text_view(call_info.caller_log_path), "C:\\PCB\\CALLER");  // not networked
}

TEST_F(BoardConfigFileTest, ArbitraryBytesNeverFail) {
  std::string garbage;
  // 7919 is odd, so each run of 256 steps gives every byte value once; line feeds, NULs and Ctrl-Z
  // are all among them.
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  write_file("PCBOARD.DAT", garbage);
  EXPECT_TRUE(read_board_config_file(Text<65>(path("PCBOARD.DAT")), board_config));
  // An empty file still opens, and only a failed open returns false.
  write_file("PCBOARD.DAT", "");
  EXPECT_TRUE(read_board_config_file(Text<65>(path("PCBOARD.DAT")), board_config));
  EXPECT_FALSE(board_config.networked);
}

TEST_F(BoardConfigFileTest, ReadBufferComesFromDosMemoryAndGoesBack) {
  write_file("PCBOARD.DAT", numbered_lines(kSampleLines, 119));
  std::uint32_t free_before = largest_free_block();
  // Opened without reading, so that the block can be measured while it is held.
  ASSERT_TRUE(openfile(Text<65>(path("PCBOARD.DAT"))));
  EXPECT_EQ(free_before - largest_free_block(), 8704u);
  closefile();
  EXPECT_EQ(largest_free_block(), free_before);
  // The reader opens and closes the file itself, so it too must leave the largest block unchanged.
  ASSERT_TRUE(read_board_config_file(Text<65>(path("PCBOARD.DAT")), board_config));
  EXPECT_EQ(largest_free_block(), free_before);
}

using BoardConfigFileDeathTest = BoardConfigFileTest;

TEST_F(BoardConfigFileDeathTest, TooLittleDosMemoryForTheReadBufferIsFatal) {
  write_file("PCBOARD.DAT", numbered_lines(kSampleLines, 119));
  // 8192 bytes is 512 short of the 8704-byte read buffer. The file opens before the buffer is
  // requested, so the run ends in dos_getmem and not with a false return.
  platform_dos_memory_reset(8 * 1024);  // LTL_DOSMEM=8
  EXPECT_EXIT(
      {
        // The local screen's bytes go to standard error, where the death test reads them.
        platform_set_stdout_writer(
            [](std::string_view b) { std::fwrite(b.data(), 1, b.size(), stderr); });
        read_board_config_file(Text<65>(path("PCBOARD.DAT")), board_config);
      },
      testing::ExitedWithCode(99),
      "dos_getmem: Can't allocate 8704 bytes.\r\nLargest available block is 8192 bytes.");
  // The death test's statement runs in a child process, but the small memory was set in this one
  // and has to be undone here.
  platform_dos_memory_reset();
}

TEST_F(BoardConfigFileTest, MissingFileIsReported) {
  // No file was written first, so openfile returns false.
  EXPECT_FALSE(read_board_config_file(Text<65>(path("PCBOARD.DAT")), board_config));
}

}  // namespace

}  // namespace lintel
