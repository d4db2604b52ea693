// The story files under trouble: a read-only directory, a save that died half-way, a story
// whose record cannot be written.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos/dos_files.h"
#include "story/add_to_story.h"
#include "story/begin_story.h"
#include "story/delete_story.h"
#include "story/list_stories.h"
#include "story/read_story.h"
#include "story/show_story_info.h"
#include "story/story_writing_test_fixture.h"

namespace yarnloom {

namespace {

using StoryFilesSafetyTest = StoryWritingFixture;

const std::string kCannotWrite =
    "Sorry, the story list cannot be written ... Stories can only be read now.";
const std::string kCannotOpen = "Error!  Unable to open story list data file ...";
const std::string kOld = "Once upon a time.\r\n";
const std::string kSeparator = "(" + std::string(70, '-') + ")";

TEST_F(StoryFilesSafetyTest, AReadOnlyDirectoryIsReadButNeverChanged) {
  write_list({named("The Mill", "story0")});
  write_file("story0", kOld);
  const std::string list_before = read_host_file(dir_ / "STORIES.DAT");
  struct Case {
    const char* command;
    std::function<void()> run;
    std::string keys;
    std::string shown;  // what the caller must see
  };
  const Case cases[] = {
      {"L", list_stories, "", "The Mill"},
      {"I", show_story_info, "1\r\r", "Mary Smith"},
      {"R", read_story, "1\r\r", "Once upon a time."},
      {"B", begin_story, "\r", kCannotWrite},
      {"A", add_to_story, "\r", kCannotWrite},
      {"D", delete_story, "\r", kCannotWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fresh_caller();
    platform_dos_files_read_only_for_test(true);
    type(c.keys);
    c.run();
    platform_dos_files_read_only_for_test(false);
    std::string sent = take_sent();
    EXPECT_NE(sent.find(c.shown), std::string::npos) << sent;
    EXPECT_EQ(sent.find(kCannotOpen), std::string::npos) << sent;
    EXPECT_EQ(read_host_file(dir_ / "STORIES.DAT"), list_before);
    EXPECT_EQ(read_host_file(dir_ / "story0"), kOld);
  }
}

// A door killed during its save left a torn addition and the note of where it began; the
// next command to open the story puts the old text back first.
TEST_F(StoryFilesSafetyTest, EveryOpenerOfAStoryRollsBackASaveThatDied) {
  const std::string torn = kOld + "(------------";
  const std::string note = "ROLLBACK " + std::to_string(kOld.size()) + " 0\r\nEND\r\n";
  struct Case {
    const char* command;
    std::function<void()> run;
    std::vector<std::string> keys;
    const char* text_after;  // the file the story's text is in afterwards
    bool adds;
  };
  const Case cases[] = {
      {"R", read_story, {"1\r\r"}, "story0", false},
      {"D", delete_story, {"1\r"}, "story0.OLD", false},
      {"A", add_to_story, {"1\r\rmore\r\r", "S\r"}, "story0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fresh_caller();
    story_settings.max_lines = 5;  // "more" is not the last line: nothing typed after it is dropped
    std::filesystem::remove(dir_ / "story0.OLD");
    user_record.security = 110;
    write_list({named("The Mill", "story0")});
    write_file("story0", torn);
    write_file("story0.RBK", note);
    type_when_waiting(c.keys);
    c.run();
    // The old text, then nothing (R, D) or the caller's whole addition (A).
    std::string after = read_host_file(dir_ / c.text_after);
    EXPECT_EQ(after.substr(0, kOld.size() + kSeparator.size()), c.adds ? kOld + kSeparator : kOld);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "story0.RBK"));
  }
}

TEST_F(StoryFilesSafetyTest, ANewStoryWhoseRecordCannotBeWrittenLeavesNoText) {
  write_list({tale(), inactive()});
  short_lock_waits();
  // Another program takes the free slot's lock while the caller writes, and keeps it.
  when_shown("Message Entry Command? ", [&] { hold_stories(2, 2); });
  type_when_waiting({"Mine\r\rline\r\r", "S\r\r"});
  begin_story();
  EXPECT_NE(take_sent().find("Sorry, the story list is busy"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "story1"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "story1.RBK"));
}

TEST_F(StoryFilesSafetyTest, ANewStoryMeetsTheTornTextOfAStoryBegunByADoorThatDied) {
  // A B that died in its save: a text with a torn first addition, its note, and no record.
  write_list({tale()});
  write_file("story0", kOld);
  write_file("story1", "(-------");
  write_file("story1.RBK", "ROLLBACK 0 0\r\nEND\r\n");
  type_when_waiting({"Mine\r\rline\r\r", "S\r"});
  begin_story();
  EXPECT_EQ(read_host_file(dir_ / "story1"), "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "story1.RBK"));
  std::vector<StoryRecord> records = records_on_disk();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].display_file_name, "story2");
}

}  // namespace

}  // namespace yarnloom
