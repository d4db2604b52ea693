#include "story/story_list.h"
#include "kit/board/call_state.h"
#include "story/select_story.h"

#include <string>
#include <vector>

#include "kit/board/call_info.h"
#include "platform/dos/host_files_test_support.h"
#include "platform/screen/text_screen.h"
#include "platform/time/timeslice.h"
#include "story/story_test_fixture.h"

namespace yarnloom {

using namespace lintel;

namespace {

using StoryListTest = StoryFixture;

const std::string kRed = "\x1b[0;1;31m";

const std::string kInactive = "Sorry, that story is inactive ...";
const std::string kListHeader = "(#)  Title";
const std::string kNoStories = "Sorry, no active stories ... Try starting one of your own!";

// The count, or -1 when the file could not be counted.
int active_count() {
  std::uint8_t active = 0;
  return count_active_stories(active) ? active : -1;
}

TEST_F(StoryListTest, CountsTheActiveRecordsOnly) {
  const struct {
    const char* name;
    std::vector<StoryRecord> records;
    std::string tail;
    int active;
  } cases[] = {
      {"empty file", {}, "", 0},
      {"only inactive", {inactive(), inactive()}, "", 0},
      {"first inactive", {inactive(), story("Two"), story("Three")}, "", 2},
      // A partial record at the end is no story, even with its active byte set.
      {"partial record", {story("One"), story("Two")}, std::string(157, '\x01'), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_list(c.records, c.tail);
    EXPECT_EQ(active_count(), c.active);
  }
}

TEST_F(StoryListTest, AMissingFileIsCreatedEmpty) {
  EXPECT_EQ(active_count(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "STORIES.DAT"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "STORIES.DAT"), 0u);
  EXPECT_EQ(take_sent().find("Error!"), std::string::npos);
}

TEST_F(StoryListTest, AFileThatCannotBeOpenedIsReportedAndPaused) {
  story_settings.story_list_path = "NO_SUCH_DIR/STORIES.DAT";
  output_state.graphics = true;
  type("\r");
  RecordFile file;
  EXPECT_FALSE(open_list_file(file));
  std::string sent = take_sent();
  const std::string error = "\x1b[0;1;31mError!  Unable to open story list data file ...\r\n\r\n";
  EXPECT_EQ(sent.substr(0, error.size()), error);
  EXPECT_NE(sent.find("Press (Enter) to continue:"), std::string::npos);
  EXPECT_EQ(active_count(), -1);  // and counts nothing
}

TEST_F(StoryListTest, TheCallerLogNamesTheStoryListAndWhyItCouldNotBeOpened) {
  const std::string log = (dir_ / "CALLER").string();
  savestr(call_info.caller_log_path, Text<255>(log));
  std::filesystem::create_directory(dir_ / "ADIR");
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"NO_SUCH_DIR/STORIES.DAT", "DIR NOT FOUND"},
      {"ADIR", "ACCESS DENIED"},  // a directory where the file should be
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::remove(log);
    story_settings.story_list_path = c.path;
    type("\r");
    RecordFile file;
    EXPECT_FALSE(open_list_file(file));
    take_sent();
    std::string logged = read_host_file(log);
    EXPECT_NE(logged.find("Unable to open story list, DOS error [" + std::string(c.reason) + "]"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("File: " + std::string(c.path)), std::string::npos) << logged;
  }
  freestr(call_info.caller_log_path);
}

TEST_F(StoryListTest, StoriesPastSlot208AreReadFromTheirOwnOffset) {
  // 208 * 158 is the first offset that no longer fits in 16 bits.
  std::vector<StoryRecord> records;
  for (int n = 1; n <= 255; ++n) records.push_back(story("Story " + std::to_string(n)));
  write_list(records);
  RecordFile file;
  ASSERT_TRUE(open_list_file(file));
  EXPECT_EQ(story_slot_count(file), 255);
  for (int n : {1, 208, 209, 255}) {
    StoryRecord r;
    read_story_record(file, static_cast<std::uint8_t>(n), r);
    EXPECT_EQ(r.title.view(), "Story " + std::to_string(n));
  }
  record_close(file);
  EXPECT_EQ(active_count(), 255);
}

TEST_F(StoryListTest, AFileOfMoreThan255RecordsShowsItsFirst255) {
  write_list(std::vector<StoryRecord>(300, story("Many")));
  RecordFile file;
  ASSERT_TRUE(open_list_file(file));
  EXPECT_EQ(story_slot_count(file), 255);
  record_close(file);
  EXPECT_EQ(active_count(), 255);
}

TEST_F(StoryListTest, WritingStoryNReplacesOnlyItsRecord) {
  write_list({story("One"), story("Two"), story("Three")});
  RecordFile file;
  ASSERT_TRUE(open_list_file(file));
  write_story_record(file, 2, story("Changed", false));
  StoryRecord r;
  read_story_record(file, 2, r);
  EXPECT_EQ(r.title.view(), "Changed");
  EXPECT_FALSE(story_is_active(r));
  read_story_record(file, 3, r);
  EXPECT_EQ(r.title.view(), "Three");
  read_story_record(file, 4, r);  // past the end: an empty, inactive record
  EXPECT_TRUE(r.title.empty());
  EXPECT_FALSE(story_is_active(r));
  record_close(file);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "STORIES.DAT"), 3u * kStoryRecordSize);
}

TEST_F(StoryListTest, ReadLengthsAreCutToTheirFields) {
  StoryRecord r = story("");
  std::string bytes = bytes_of(r);
  bytes[36] = static_cast<char>(200);  // the title claims 200 bytes
  write_file("STORIES.DAT", bytes);
  ASSERT_TRUE(load_story(1, r));
  EXPECT_EQ(r.title.size(), 50u);
}

// -- a story list another program holds ------------------------------------

const std::string kBusy = "Sorry, the story list is busy ... Please try again later.";
const std::string kPause = "Press (Enter) to continue:";

TEST_F(StoryListTest, AHeldRecordIsNeverTakenForAnInactiveOneNorWrittenOver) {
  output_state.graphics = true;
  write_list({story("One"), story("Two"), story("Three")});
  const std::string before = read_host_file(dir_ / "STORIES.DAT");
  hold_stories(2, 2);
  type("\r\r\r\r");  // one for each pause
  StoryRecord r;
  EXPECT_FALSE(load_story(2, r));
  EXPECT_FALSE(story_is_active(r));
  std::uint8_t active = 99;
  EXPECT_FALSE(count_active_stories(active));
  EXPECT_EQ(active, 1);  // what was counted before the held record; not to be used
  RecordFile file;
  ASSERT_TRUE(open_list_file(file));
  EXPECT_FALSE(write_story_record(file, 2, story("Changed")));
  EXPECT_TRUE(read_story_record(file, 3, r));  // the rest of the file is free
  EXPECT_EQ(r.title.view(), "Three");
  record_close(file);
  EXPECT_EQ(read_host_file(dir_ / "STORIES.DAT"), before);
  std::string sent = take_sent();
  EXPECT_EQ(count_of(sent, kRed + kBusy + "\r\n\r\n"), 3) << sent;
  EXPECT_EQ(count_of(sent, kPause), 3);
  EXPECT_EQ(count_of(sent, "inactive"), 0);
}

TEST_F(StoryListTest, ABusyListEndsTheSelectionWithoutAsking) {
  write_list({story("One"), story("Two")});
  hold_stories(1, 2);
  type("\r1\r");
  EXPECT_EQ(select_story("read"), 0);
  std::string sent = take_sent();
  EXPECT_EQ(count_of(sent, kBusy), 1);
  EXPECT_EQ(count_of(sent, kNoStories), 0);
  EXPECT_EQ(count_of(sent, "Number of story"), 0);
}

// The other program takes the chosen story while the caller is at the number prompt.
int late_holder = 0;
void hold_story_two_at_the_prompt() {
  if (late_holder != 0) return;
  DosResult opened = platform_dos_open("STORIES.DAT", kDosAccessReadWrite);
  late_holder = static_cast<int>(opened.value);
  platform_dos_lock(late_holder, kStoryRecordSize, kStoryRecordSize, false);
  platform_screen_push_keys("2\r\r");
}

TEST_F(StoryListTest, AStoryTakenWhileTheCallerChoosesEndsTheSelection) {
  write_list({story("One"), story("Two")});
  late_holder = 0;
  platform_add_before_wait(hold_story_two_at_the_prompt);
  EXPECT_EQ(select_story("read"), 0);
  platform_remove_before_wait(hold_story_two_at_the_prompt);
  platform_dos_close(late_holder);
  std::string sent = take_sent();
  EXPECT_EQ(count_of(sent, "Number of story to read"), 1);
  EXPECT_EQ(count_of(sent, kBusy), 1);
  EXPECT_EQ(count_of(sent, kInactive), 0);
  EXPECT_EQ(count_of(sent, kListHeader), 1);  // not shown again
}

// -- select_story ---------------------------------------------------------

struct Selection {
  const char* name;
  std::string keys;
  int chosen;
  int lists;      // times the list was shown
  int inactives;  // times "inactive" was said
};

TEST_F(StoryListTest, SelectStoryTakesOnlyAnActiveStoryInTheFile) {
  const Selection cases[] = {
      {"an active story", "2\r", 2, 1, 0},
      {"the last story", "3\r", 3, 1, 0},
      {"an inactive one, then one", "1\r3\r", 3, 2, 1},
      {"past the end, silently", "4\r2\r", 2, 2, 0},
      {"300 is 44, past the end", "300\r2\r", 2, 2, 0},
      {"empty answer", "\r", 0, 1, 0},
      {"zero", "0\r", 0, 1, 0},
      {"not a number", "abc\r", 0, 1, 0},
      {"inactive, then none", "1\r\r", 0, 2, 1},
  };
  for (const Selection& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_caller();
    write_list({inactive(), story("Two"), story("Three")});
    type(c.keys);
    EXPECT_EQ(select_story("view"), c.chosen);
    std::string sent = take_sent();
    EXPECT_EQ(count_of(sent, kListHeader), c.lists);
    EXPECT_EQ(count_of(sent, "Number of story to view (Enter)=none? "), c.lists);
    EXPECT_EQ(count_of(sent, kInactive), c.inactives);
  }
}

TEST_F(StoryListTest, SelectStoryPromptsInYellowAndGreenAfterABlankLine) {
  output_state.graphics = true;
  write_list({story("One")});
  type("1\r");
  EXPECT_EQ(select_story("add to"), 1);
  std::string sent = take_sent();
  EXPECT_NE(sent.find("\r\n\r\n\x1b[0;1;33mNumber of story to add to \x1b[0;1;32m(Enter)=none? "),
            std::string::npos)
      << sent;
}

TEST_F(StoryListTest, SelectStoryInRedForAnInactiveStory) {
  output_state.graphics = true;
  write_list({inactive(), story("Two")});
  type("1\r\r");
  EXPECT_EQ(select_story("read"), 0);
  EXPECT_NE(take_sent().find("\x1b[0;1;31m" + kInactive + "\r\n"), std::string::npos);
}

TEST_F(StoryListTest, WithNoActiveStoriesNothingIsAsked) {
  for (bool has_file : {false, true}) {
    SCOPED_TRACE(has_file);
    fresh_caller();
    if (has_file) write_list({inactive(), inactive()});
    EXPECT_EQ(select_story("view"), 0);
    std::string sent = take_sent();
    EXPECT_EQ(count_of(sent, kNoStories), 1);
    EXPECT_EQ(sent.find("Number of story"), std::string::npos);
  }
}

TEST_F(StoryListTest, ManyWrongAnswersInARowKeepAsking) {
  write_list({inactive(), story("Two")});
  std::vector<std::string> answers;
  for (int i = 0; i < 1000; ++i) answers.push_back(i % 2 ? "1\r" : "9\r");
  answers.push_back("2\r");
  type_when_waiting(answers);
  EXPECT_EQ(select_story("view"), 2);
  std::string sent = take_sent();
  EXPECT_EQ(count_of(sent, kListHeader), 1001);
  EXPECT_EQ(count_of(sent, kInactive), 500);
}

TEST_F(StoryListTest, AnEndedCallChoosesNothing) {
  write_list({story("One")});
  call_state.call_ended = true;
  type("1\r");
  EXPECT_EQ(select_story("view"), 0);
}

}  // namespace

}  // namespace yarnloom
