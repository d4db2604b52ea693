#include "story/enter_lines.h"

#include <string>
#include <vector>

#include "story/message_entry_test_fixture.h"

namespace yarnloom {

namespace {

using EnterLinesTest = MessageEntryFixture;

const std::string kEraseOne = "\x08 \x08";

std::string repeated(const std::string& s, int times) {
  std::string r;
  for (int i = 0; i < times; ++i) r += s;
  return r;
}

TEST_F(EnterLinesTest, TheSeventyThirdCharacterEndsTheLineAndCarriesTheLastWord) {
  std::string line1 = repeated("abcd ", 14) + "xyz";  // 73 characters, a blank at 70
  fill_buffer({});
  type(line1 + " end\r\r");
  enter_lines();
  EXPECT_EQ(buffer_lines(), (std::vector<std::string>{repeated("abcd ", 13) + "abcd", "xyz end"}));
  std::string sent = take_sent();
  // The carried word is erased from the first screen line and shown on the next.
  EXPECT_NE(sent.find(line1 + repeated(kEraseOne, 3) + "\r\n 2: xyz end"), std::string::npos)
      << sent;
}

TEST_F(EnterLinesTest, ALineOfExactly72StaysWhole) {
  std::string line = repeated("abcdefgh ", 8);
  fill_buffer({});
  type(line + "\r\r");
  enter_lines();
  EXPECT_EQ(buffer_lines(), (std::vector<std::string>{line}));
}

TEST_F(EnterLinesTest, TheRulerAndNumbersFrameTheTypedLines) {
  fill_buffer({});
  type("one\rtwo\r\r");
  enter_lines();
  std::string ruler = "   (" + std::string(72, '-') + ")\r\n";
  EXPECT_EQ(take_sent(), ruler + " 1: one\r\n 2: two\r\n 3: \r\n");
}

TEST_F(EnterLinesTest, TheLineNumbersKeepFourColumnsPastNine) {
  fill_buffer({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
  message_buffer.line_count = 10;
  type("ten\r\r");
  enter_lines();
  EXPECT_NE(take_sent().find("10: ten\r\n11: "), std::string::npos);
}

TEST_F(EnterLinesTest, EntryStopsAtMaxLinesAndDropsTheLastRemainder) {
  story_settings.max_lines = 2;
  fill_buffer({});
  type("one\r" + repeated("abcd ", 14) + "xyz" + "more\r");
  enter_lines();
  EXPECT_EQ(buffer_lines(), (std::vector<std::string>{"one", repeated("abcd ", 13) + "abcd"}));
  EXPECT_EQ(message_buffer.line_count, 3);
  EXPECT_TRUE(message_buffer.lines[3].empty());
}

TEST_F(EnterLinesTest, ColoursAndMacroTokensAreText) {
  fill_buffer({});
  type("$RED$Blood @USER@\r\r");
  enter_lines();
  EXPECT_EQ(buffer_lines(), (std::vector<std::string>{"$RED$Blood @USER@"}));
}

TEST_F(EnterLinesTest, ALineOfControlCharactersEndsEntry) {
  // The line editor refuses each of them, so nothing was typed.
  fill_buffer({"before"});
  message_buffer.line_count = 2;
  type(std::string("\x01\x02\x03\x05\x0e\x10\x1a\x1c\x1d\x1e\x1f", 11) + "\r");
  enter_lines();
  EXPECT_EQ(buffer_lines(), (std::vector<std::string>{"before"}));
}

TEST_F(EnterLinesTest, WrappingLosesNoTypedCharacter) {
  const std::string x72(72, 'x');
  const struct {
    std::string line;
    std::string kept;
    std::string carried;
    int erased;  // characters taken off the screen line
  } cases[] = {
      {"short line", "short line", "", 0},
      {repeated("abcd ", 14) + "xyz", repeated("abcd ", 13) + "abcd", "xyz", 3},
      {std::string(72, 'a') + " ", std::string(72, 'a') + " ", "", 0},  // ends in a blank
      // No blank to break at from the second column: broken after column 72.
      {x72 + "y", x72, "y", 1},
      {" " + std::string(71, 'x') + "y", " " + std::string(71, 'x'), "y", 1},
      {"ab" + std::string(70, 'c') + "d", "ab" + std::string(70, 'c'), "d", 1},
      // A blank in the second column is a break point like any other.
      {"a " + std::string(71, 'b'), "a", std::string(71, 'b'), 71},
      // A longer line (a continued line that was edited) breaks the same way.
      {std::string(80, 'z'), std::string(72, 'z'), std::string(8, 'z'), 8},
      {std::string(60, 'w') + " " + std::string(19, 'v'), std::string(60, 'w'),
       std::string(19, 'v'), 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WrappedLine w = wrap_typed_line(Text<255>(c.line));
    EXPECT_EQ(w.kept.str(), c.kept);
    EXPECT_EQ(w.carried.str(), c.carried);
    EXPECT_EQ(take_sent(), repeated(kEraseOne, c.erased) + "\r\n");
  }
}

}  // namespace

}  // namespace yarnloom
