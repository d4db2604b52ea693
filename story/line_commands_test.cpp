/*
 * Runs the line commands on a prepared message buffer with answers queued in advance. A test fills
 * the buffer, queues the line number and any further answers, each ended by \r, and calls the
 * command. It then compares the buffer's lines, the text sent to the caller, or both. Colour codes
 * are expected only where a test turns graphics on; elsewhere the same output is matched as plain
 * text.
 */
#include "story/line_commands.h"

#include <string>
#include <vector>

#include "kit/console/input.h"
#include "story/message_entry_test_fixture.h"

namespace yarnloom {

using namespace lintel;

namespace {

using LineCommandsTest = MessageEntryFixture;
using Lines = std::vector<std::string>;

// The ruler without its colour, line end included; with graphics on, the white code has to be put
// before it.
const std::string kRuler = "   (" + std::string(72, '-') + ")\r\n";

TEST_F(LineCommandsTest, EditReplacesTheFirstOldByNew) {
  // An empty Old matches at the start, so ";Once " puts its text in front, and an empty New just
  // removes Old. In the last case 77 + 10 = 87 characters are cut to 80, which leaves three of the
  // ten b's.
  const struct {
    std::string line;
    std::string answer;
    std::string result;
  } cases[] = {
      {"the cat sat", "cat;dog", "the dog sat"},
      {"the cat sat on the cat", "cat;dog", "the dog sat on the cat"},
      {"upon a time", ";Once ", "Once upon a time"},
      {"no such word", "xyz;abc", "no such word"},
      {"Case matters", "case;x", "Case matters"},
      {"no semicolon", "semicolon", "no semicolon"},
      {"cut the", "the;", "cut "},
      {std::string(77, 'a') + "END", "END;" + std::string(10, 'b'),
       std::string(77, 'a') + "bbb"},  // cut to 80
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    fresh_caller();
    story_settings.max_lines = 20;
    fill_buffer({c.line});
    // The first \r ends the line number, the second the change, and the third is the empty answer
    // that ends edit_line's loop.
    type("1\r" + c.answer + "\r\r");
    edit_line();
    EXPECT_EQ(buffer_lines(), (Lines{c.result}));
  }
}

TEST_F(LineCommandsTest, AnEmptyOldFindsNothingInAnEmptyLine) {
  fill_buffer({"", "two"});
  // The same kind of answer adds text to "upon a time", but replaced() returns an empty line as it
  // is before it searches.
  type("1\r;new\r\r");
  edit_line();
  EXPECT_EQ(buffer_lines(), (Lines{"", "two"}));
}

TEST_F(LineCommandsTest, EditShowsTheLineAgainAfterEachChange) {
  fill_buffer({"the cat sat"});
  type("1\rcat;dog\rsat;ran\r\r");
  edit_line();
  EXPECT_EQ(buffer_lines(), (Lines{"the dog ran"}));
  std::string sent = take_sent();
  const std::string prompt = "Enter:  (Old;New), (Enter)='no change'\r\n? ";
  EXPECT_NE(sent.find("\r\n" + kRuler + " 1: the cat sat\r\n\r\n" + prompt), std::string::npos)
      << sent;
  EXPECT_NE(sent.find(" 1: the dog sat\r\n"), std::string::npos);
  EXPECT_NE(sent.find(" 1: the dog ran\r\n"), std::string::npos);
  // One prompt for each of the two changes and one for the empty answer that ends the loop.
  EXPECT_EQ(count_of(sent, prompt), 3);
}

TEST_F(LineCommandsTest, LineNumbersOutsideTheTextDoNothing) {
  // With two lines in the buffer, 0 is below the range and 3 is just past it; an empty answer and
  // "x" give no number either. Each must make the command return before it shows or changes a
  // line.
  for (const char* answer : {"0", "3", "99", "", "x"}) {
    SCOPED_TRACE(answer);
    for (void (*command)() : {edit_line, insert_line, delete_line}) {
      fresh_caller();
      story_settings.max_lines = 20;
      fill_buffer({"one", "two"});
      type(std::string(answer) + "\r");
      command();
      EXPECT_EQ(buffer_lines(), (Lines{"one", "two"}));
      EXPECT_EQ(take_sent().find(" 1: "), std::string::npos);  // no line shown or asked for
    }
  }
}

TEST_F(LineCommandsTest, InsertMovesTheLinesDownWhileTheLastIsFree) {
  // Two lines with a limit of three leave lines[3] empty, which is the slot insert_line checks for
  // room. The slot after it must still be empty once the lines have moved down.
  story_settings.max_lines = 3;
  fill_buffer({"a", "b"});
  type("1\rnew\r");
  insert_line();
  EXPECT_EQ(buffer_lines(), (Lines{"new", "a", "b"}));
  EXPECT_NE(take_sent().find(kRuler + " 1: new\r\n"), std::string::npos);
  EXPECT_TRUE(message_buffer.lines[4].empty());
}

TEST_F(LineCommandsTest, InsertIntoAFullMessageIsRefusedAndLosesNothing) {
  output_state.graphics = true;
  story_settings.max_lines = 3;
  fill_buffer({"a", "b", "c"});
  // The number is asked before the check for room, so "1" is used up while "new" is never asked
  // for.
  type("1\rnew\r");
  insert_line();
  EXPECT_EQ(buffer_lines(), (Lines{"a", "b", "c"}));
  EXPECT_TRUE(message_buffer.lines[4].empty());
  std::string sent = take_sent();
  EXPECT_NE(sent.find("\x1b[0;1;31mSorry, no room for another line ...\r\n"), std::string::npos)
      << sent;
  EXPECT_EQ(sent.find(kRuler), std::string::npos);  // no line asked for
}

TEST_F(LineCommandsTest, InsertingAnEmptyAnswerInsertsAnEmptyLine) {
  fill_buffer({"a", "b"});
  // The number comes from the command line, so the queued \r answers the prompt for the text.
  // Unlike edit_line, insert_line does not take an empty answer as a way out.
  input_state.command_line = "2";  // answered with the command: I 2
  type("\r");
  insert_line();
  EXPECT_EQ(buffer_lines(), (Lines{"a", "", "b"}));
}

TEST_F(LineCommandsTest, DeleteAsksAndMovesTheLinesUp) {
  story_settings.max_lines = 3;
  fill_buffer({"a", "b", "c"});
  type("2\ry\r");
  delete_line();
  EXPECT_EQ(buffer_lines(), (Lines{"a", "c"}));
  EXPECT_TRUE(message_buffer.lines[3].empty());
  std::string sent = take_sent();
  EXPECT_NE(sent.find(" 2: b\r\n\r\nDelete this line, (Enter)=no? "), std::string::npos) << sent;
  EXPECT_NE(sent.find("Deleted.\r\n"), std::string::npos);
}

TEST_F(LineCommandsTest, DeleteAnsweredWithEnterKeepsTheLine) {
  fill_buffer({"a", "b"});
  // The first \r ends the number; the second takes the default answer, which delete_line passes as
  // false.
  type("1\r\r");
  delete_line();
  EXPECT_EQ(buffer_lines(), (Lines{"a", "b"}));
  EXPECT_EQ(take_sent().find("Deleted."), std::string::npos);
}

TEST_F(LineCommandsTest, ListShowsTheRulerAndEachLineInGray) {
  output_state.graphics = true;
  fill_buffer({"one", "two"});
  list_lines();
  const std::string white = "\x1b[0;1;37m";
  const std::string cyan = "\x1b[0;1;36m";
  const std::string gray = "\x1b[0m";  // gray is the plain colour
  // The blank that pads a number below 10 is sent before the cyan code, so it stands outside the
  // colour here as well.
  EXPECT_EQ(take_sent(), "\r\n" + white + kRuler + " " + cyan + "1: " + gray + "one\r\n" + " " +
                             cyan + "2: " + gray + "two\r\n");
}

// An empty buffer still has a line_count of 1, the line about to be typed, so the list loop runs
// once.
TEST_F(LineCommandsTest, ListOnAnEmptyBufferShowsTheSingleEmptyLine) {
  fill_buffer({});
  list_lines();
  EXPECT_EQ(take_sent(), "\r\n" + kRuler + " 1: \r\n");
}

}  // namespace

}  // namespace yarnloom
