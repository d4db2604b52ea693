/*
 * Feeds byte streams to the ANSI interpreter and compares the cursor, attribute and cells of the
 * virtual screen with expected values. A table covers single sequences and their limits, and
 * separate tests cover colours taken from outside, a window smaller than the screen, and sequences
 * cut between writes. Interpreter and screen are global state, so every run must begin with both
 * resets; loops that replay a stream call SetUp again for this.
 */
#include "kit/line/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/line/sysop_screen.h"
#include "platform/screen/text_screen.h"

namespace lintel {

namespace {

class AnsiInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_sysop_screen_state();
    reset_ansi_interpreter_state();
  }

  // With n = 0 this gives an empty string, so a case whose row1 is empty makes no claim about the
  // text of the row.
  static std::string row_start(int row, std::size_t n) {
    return platform_screen_row_text(row).substr(0, n);
  }
};

// Bytes in, in separate writes; cursor, attribute, screen and flag out.
struct Transcript {
  const char* name;
  std::vector<std::string> writes;
  int column;
  int row;
  std::uint8_t attr;
  std::string row1;  // how row 1 begins
  // Cursor moves and positions set the flag, even when they leave the cursor where it was.
  // Clearing and colour sequences do not.
  bool local_position;
};

TEST_F(AnsiInterpreterTest, Transcripts) {
  // Values wrap at 256: 287 is kept as 31, which selects red, PC colour 4. In the eleven-parameter
  // case 44 takes the tenth place and 31 is dropped, so the foreground stays 7 and the attribute
  // is 7 + 16 + 8 = 0x1F.
  const Transcript cases[] = {
      {"plain text", {"Hello"}, 6, 1, 0x07, "Hello ", false},
      {"position row;column", {"\x1b[5;10H"}, 10, 5, 0x07, "", true},
      {"f positions like H", {"\x1b[3;7f"}, 7, 3, 0x07, "", true},
      {"H without parameters homes", {"abc\x1b[H"}, 1, 1, 0x07, "abc", true},
      {"empty parameter stays 1", {"\x1b[3;3H\x1b[;5H"}, 5, 1, 0x07, "", true},
      {"bright red, then blue background", {"\x1b[0;1;31m", "\x1b[44m"}, 1, 1, 0x1C, "", false},
      {"reset", {"\x1b[1;5;33;41m\x1b[0m"}, 1, 1, 0x07, "", false},
      {"blink", {"\x1b[5;34m"}, 1, 1, 0x81, "", false},
      {"ESC [ m leaves the attribute", {"\x1b[1;32m\x1b[m"}, 1, 1, 0x0A, "", false},
      {"text takes the colour", {"\x1b[1;33mHi"}, 3, 1, 0x0E, "Hi ", false},
      {"values are kept in 8 bits", {"\x1b[287m"}, 1, 1, 0x04, "", false},
      {"an eleventh parameter is dropped",
       {"\x1b[1;1;1;1;1;1;1;1;1;44;31m"},
       1,
       1,
       0x1F,
       "",
       false},
      {"cursor left beyond column 1", {"abcde\x1b[20D"}, 1, 1, 0x07, "abcde", true},
      {"cursor up beyond row 1", {"\x1b[3;3H\x1b[9A"}, 3, 1, 0x07, "", true},
      {"cursor right", {"\x1b[2C"}, 3, 1, 0x07, "", true},
      {"cursor down out of the window stays", {"\x1b[20;3H\x1b[10B"}, 3, 20, 0x07, "", true},
      {"position out of the window stays", {"\x1b[2;2H\x1b[26;1H\x1b[1;81H"}, 2, 2, 0x07, "", true},
      {"save and restore", {"\x1b[4;6H\x1b[s\x1b[10;1Hxyz\x1b[u"}, 6, 4, 0x07, "", true},
      {"clear to end of line", {"abcdef\x1b[1;3H\x1b[K"}, 3, 1, 0x07, "ab    ", true},
      {"clear screen", {"abc\r\ndef\x1b[2J"}, 1, 1, 0x07, "   ", false},
      {"unknown letter ends the sequence", {"\x1b[5zok"}, 3, 1, 0x07, "ok", false},
      {"other characters inside are ignored", {"\x1b[?5;10H"}, 10, 5, 0x07, "", true},
      {"the character after ESC is skipped",
       {"\x1b"
        "5Htext"},
       5,
       1,
       0x07,
       "text",
       true},
      {"split right after ESC", {"\x1b", "5Htext"}, 5, 1, 0x07, "text", true},
      {"split inside the parameters", {"\x1b[1", "2;4", "0H"}, 40, 12, 0x07, "", true},
  };
  for (const Transcript& c : cases) {
    SetUp();
    for (const std::string& w : c.writes) ansi_write(w);
    EXPECT_EQ(con_where_x(), c.column) << c.name;
    EXPECT_EQ(con_where_y(), c.row) << c.name;
    EXPECT_EQ(con_text_attr(), c.attr) << c.name;
    EXPECT_EQ(row_start(1, c.row1.size()), c.row1) << c.name;
    EXPECT_EQ(sysop_screen.local_position, c.local_position) << c.name;
    // Each case must end outside a sequence, or text written next would be taken as parameters.
    EXPECT_FALSE(ansi_interpreter.in_escape) << c.name;
  }
}

TEST_F(AnsiInterpreterTest, ClearScreenSplitAcrossWritesActsOnlyWhenComplete) {
  ansi_write("Hello\x1b[2");
  EXPECT_EQ(row_start(1, 6), "Hello ");  // nothing of the sequence shown yet
  EXPECT_TRUE(ansi_interpreter.in_escape);
  ansi_write("J");
  EXPECT_EQ(row_start(1, 6), "      ");
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_FALSE(ansi_interpreter.in_escape);
}

TEST_F(AnsiInterpreterTest, ColoursFromTheStartAttribute) {
  con_set_text_attr(0x1E);
  // Setting the attribute does not change the colours the interpreter keeps. Without this call ESC
  // [1m would build 7 + 8 = 0x0F from the defaults; with it, 6 + 16 + 8 gives 0x1E.
  ansi_take_colours(0x1E);
  ansi_write("\x1b[1m");
  EXPECT_EQ(con_text_attr(), 0x1E);  // bright yellow on blue kept
  ansi_write("\x1b[31m");
  EXPECT_EQ(con_text_attr(), 0x1C);
}

TEST_F(AnsiInterpreterTest, PositionsAreRelativeToTheCallerWindow) {
  con_caller_window(23);
  // Row 24 exists on the screen but not in the 23-row window, so the cursor stays on row 1.
  ansi_write("\x1b[24;1H");
  EXPECT_EQ(con_where_y(), 1);
  ansi_write("\x1b[23;80HX");  // the last cell of the window: the window scrolls
  // X is written on row 23 and moves up to 22 with the scroll, while row 24, below the window,
  // must stay blank.
  EXPECT_EQ(platform_screen_cell(80, 22).ch, 'X');
  EXPECT_EQ(platform_screen_cell(1, 24).ch, ' ');
  EXPECT_EQ(con_where_y(), 23);
}

// However the bytes are split into writes, the screen ends the same.
TEST_F(AnsiInterpreterTest, AnySplitGivesTheSameScreen) {
  // The last sequence has more than ten parameters, so its 5 is dropped and H goes to row 1,
  // column 1, where the question mark lands.
  const std::string stream =
      "\x1b[2J\x1b[1;33mTitle\x1b[0m\r\n\x1b[5;10Hplaced\x1b[s\x1b[3A\x1b[1;44mup"
      "\x1b[u\x1b[Kdone\x1b[2D\x1b[m!\tend\x1b[;;;;;;;;;;;;;;5H?";
  SetUp();
  ansi_write(stream);
  const std::string whole = platform_screen_dump();
  // Starts at 1 and stops before the size, so neither part is empty.
  for (std::size_t split = 1; split < stream.size(); ++split) {
    SetUp();
    ansi_write(stream.substr(0, split));
    ansi_write(stream.substr(split));
    ASSERT_EQ(platform_screen_dump(), whole) << "split at " << split;
  }
  SetUp();
  // Single bytes make the interpreter carry its state across every boundary of the stream in one
  // run, not just across one.
  for (char c : stream) ansi_write(std::string(1, c));
  EXPECT_EQ(platform_screen_dump(), whole);
}

}  // namespace

}  // namespace lintel
