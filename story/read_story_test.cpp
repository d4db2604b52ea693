#include "story/read_story.h"

#include <string>

#include "kit/console/input.h"
#include "story/story_test_fixture.h"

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

TEST_F(ReadStoryTest, ShowsTheStoryTextThenPauses) {
  write_list({story_in("STORY1.TXT")});
  write_file("STORY1.TXT", "Once upon a time\r\nthe end.\r\n");
  type("1\r\r");
  read_story();
  std::string sent = take_sent();
  std::size_t text = sent.find("Once upon a time\r\nthe end.\r\n");
  ASSERT_NE(text, std::string::npos) << sent;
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
  EXPECT_NE(sent.find(std::string(150, 'L')), std::string::npos);
  EXPECT_EQ(sent.find("after the end"), std::string::npos);
  EXPECT_NE(sent.find(kPause), std::string::npos);
}

TEST_F(ReadStoryTest, ALongStoryStopsAtMoreAndTheAnswersAct) {
  const struct {
    const char* answer;
    bool shows_the_end;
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
    for (int i = 0; i < c.more_prompts; ++i) keys.push_back(c.answer);
    keys.push_back("\r");
    type_when_waiting(keys);
    read_story();
    std::string sent = take_sent();
    EXPECT_EQ(count_of(sent, kMore), c.more_prompts) << sent;
    EXPECT_NE(sent.find("Line 1\r\n"), std::string::npos);
    EXPECT_EQ(sent.find("Line 45\r\n") != std::string::npos, c.shows_the_end);
    EXPECT_NE(sent.find(kPause), std::string::npos);
    EXPECT_TRUE(input.command_line.empty());  // the pause dropped a stacked "R"
  }
}

}  // namespace
