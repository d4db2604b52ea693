/*
 * Runs read_story on scripted keys and judges it by the bytes the caller was sent. Each test
 * writes a story list, adds a text file where one is wanted, queues the answers and searches what
 * take_sent returns. The keys must follow the order of the questions: the story number, an answer
 * for each More prompt, then the return that ends the pause. Further on, story texts carry display
 * tokens, which must change neither the paging nor the way back to the menu.
 */
#include "story/read_story.h"

#include <string>
#include <vector>

#include "kit/board/call_state.h"
#include "kit/console/debug_capture.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "platform/screen/text_screen.h"
#include "story/story_test_fixture.h"

namespace yarnloom {

using namespace lintel;

namespace {

using ReadStoryTest = StoryFixture;

const std::string kPause = "Press (Enter) to continue:";
const std::string kMore = "More:";

StoryRecord story_in(const std::string& file) {
  StoryRecord r;
  r.title = "A tale";
  r.display_file_name = file;
  r.last_update = "04-01-91";
  r.active = 1;
  return r;
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "Line " + std::to_string(i) + "\r\n";
  return text;
}

std::string repeat_lines(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

TEST_F(ReadStoryTest, ShowsTheStoryTextThenPauses) {
  write_list({story_in("STORY1.TXT")});
  write_file("STORY1.TXT", "Once upon a time\r\nthe end.\r\n");
  // The first return ends the story number, the second answers the pause.
  type("1\r\r");
  read_story();
  std::string sent = take_sent();
  std::size_t text = sent.find("Once upon a time\r\nthe end.\r\n");
  ASSERT_NE(text, std::string::npos) << sent;
  // Searching from the text onwards proves that the pause comes after the story, not before it.
  EXPECT_NE(sent.find(kPause, text), std::string::npos);
}

TEST_F(ReadStoryTest, AMissingTextFileShowsNothingButStillPauses) {
  write_list({story_in("NOWHERE.TXT")});
  type("1\r\r");
  read_story();
  std::string sent = take_sent();
  std::size_t prompt = sent.find("Number of story to read");
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_NE(sent.find(kPause, prompt), std::string::npos);
}

TEST_F(ReadStoryTest, AStoryTextMayHoldAnyBytes) {
  std::string bytes;
  // Forty rounds of 255 values give 10200 bytes, so each value turns up after many different
  // neighbours.
  for (int round = 0; round < 40; ++round) {
    for (int b = 0; b < 256; ++b) {
      if (b != 26) bytes += static_cast<char>(b);  // 26 is the end of a text file
    }
  }
  bytes += std::string(600, 'L');  // a line far longer than one screen line
  write_list({story_in("BINARY.TXT")});
  write_file("BINARY.TXT", bytes + "\x1a" + "after the end");
  type("1\r\r");
  read_story();
  std::string sent = take_sent();
  // A run of 150 is enough, so the test does not depend on all 600 arriving unbroken.
  EXPECT_NE(sent.find(std::string(150, 'L')), std::string::npos);
  EXPECT_EQ(sent.find("after the end"), std::string::npos);
  EXPECT_NE(sent.find(kPause), std::string::npos);
}

TEST_F(ReadStoryTest, ALongStoryStopsAtMoreAndTheAnswersAct) {
  const struct {
    const char* answer;
    bool shows_the_end;
    // With 45 lines and a page length of 20, continuing page by page meets two prompts; an answer
    // that stops the story, or NS, which runs on to the end, meets one.
    int more_prompts;
  } cases[] = {
      {"N\r", false, 1}, {"NS\r", true, 1}, {"\r", true, 2},  // continue, one page at a time
      {"Y\r", true, 2},  {"R\r", false, 1},  // a menu letter stops the story, like No
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    fresh_caller();
    user_record.page_length = 20;
    write_list({story_in("LONG.TXT")});
    write_file("LONG.TXT", numbered_lines(45));
    // The story number; then the same answer at every More prompt; then the pause.
    std::vector<std::string> keys = {"1\r"};
    // The expected count also sets how many answers are scripted, so the last return falls on the
    // pause.
    for (int i = 0; i < c.more_prompts; ++i) keys.push_back(c.answer);
    keys.push_back("\r");
    type_when_waiting(keys);
    read_story();
    std::string sent = take_sent();
    EXPECT_EQ(count_of(sent, kMore), c.more_prompts) << sent;
    EXPECT_NE(sent.find("Line 1\r\n"), std::string::npos);
    EXPECT_EQ(sent.find("Line 45\r\n") != std::string::npos, c.shows_the_end);
    EXPECT_NE(sent.find(kPause), std::string::npos);
    EXPECT_TRUE(input_state.command_line.empty());  // the pause dropped a stacked "R"
  }
}

// Lines that once switched a story into a help file that starts over at its "~~" line.
std::string trap_story(const std::string& body) {
  return "$HELPFILE$\r\n" + body + "~~\r\n~\r\n";
}

TEST_F(ReadStoryTest, NoStoryTextKeepsItsReader) {
  std::string twenty_five_lines = repeat_lines("Line ", 25);
  // Drops the final CR LF, because the check below adds one to the text it looks for. The search
  // is then for 25 whole lines in a row, more than a page of 20 lets through.
  twenty_five_lines.resize(twenty_five_lines.size() - 2);
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> keys;  // batches, each typed when the door waits
    std::uint8_t page_length;
    const char* last_line_shown;
    // Null when the story is read to its end and there is nothing to rule out.
    const char* first_line_not_shown;
    int more_prompts;
  } cases[] = {
      {"read to the end, an empty answer at the pause",
       trap_story("Once upon a time\r\n"),
       {"1\r", "\r"},
       20,
       "~",
       nullptr,
       0},
      {"No at a More prompt",
       trap_story(numbered_lines(45)),
       {"1\r", "N\r", "\r"},
       20,
       "Line 5",
       "Line 30",
       1},
      // A pause token in a story does nothing: the story is paged as any other.
      {"a pause on every line",
       trap_story(repeat_lines("Line @WAIT@", 200)),
       {"1\r", "N\r", "\r"},
       20,
       "Line ",
       twenty_five_lines.c_str(),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_caller();
    user_record.page_length = c.page_length;
    write_list({story_in("TRAP.TXT")});
    write_file("TRAP.TXT", c.text);
    type_when_waiting(c.keys);
    read_story();
    std::string sent = take_sent();
    // Back at the menu after the one pause, the call going on.
    EXPECT_FALSE(call_state.call_ended);
    // A story that started over or asked for more input would upset this count or the next one.
    EXPECT_EQ(count_of(sent, kPause), 1) << sent;
    EXPECT_EQ(count_of(sent, kMore), c.more_prompts);
    EXPECT_EQ(sent.find("Topic:"), std::string::npos);
    EXPECT_NE(sent.find(std::string(c.last_line_shown) + "\r\n"), std::string::npos);
    if (c.first_line_not_shown != nullptr) {
      EXPECT_EQ(sent.find(std::string(c.first_line_not_shown) + "\r\n"), std::string::npos);
    }
  }
}

// The sysop's Ctrl-K, typed once the story has begun to run.
bool typed_ctrl_k = false;
bool capture_and_cancel(std::string_view bytes) {
  ConsoleFixture::sent() += bytes;
  if (!typed_ctrl_k && ConsoleFixture::sent().find("Line 10\r\n") != std::string::npos) {
    platform_screen_push_keys("\x0b");
    typed_ctrl_k = true;
  }
  return true;
}

TEST_F(ReadStoryTest, CtrlKEndsAStoryThatRunsNonStop) {
  user_record.page_length = 20;
  write_list({story_in("TRAP.TXT")});
  write_file("TRAP.TXT", trap_story("$NONSTOP$\r\n" + numbered_lines(3000)));
  // The flag is a global and outlives a test, so it is cleared before the tap can see any output.
  typed_ctrl_k = false;
  set_debug_capture_tap(capture_and_cancel);
  type_when_waiting({"1\r", "\r"});
  read_story();
  std::string sent = take_sent();
  EXPECT_TRUE(typed_ctrl_k);
  EXPECT_NE(sent.find("^K"), std::string::npos);
  // Leaves room for lines sent between the key press and the moment it is noticed.
  EXPECT_EQ(sent.find("Line 100\r\n"), std::string::npos);
  EXPECT_EQ(count_of(sent, kPause), 1);
  EXPECT_FALSE(call_state.call_ended);
}

}  // namespace

}  // namespace yarnloom
