/*
 * Checks the delete command by its traces on disk: the record stays in its slot with only the
 * active flag cleared, and the text moves to the .OLD name. The other tests stop the command, by a
 * held lock or an ended call, and expect record and text as they were.
 */
#include "story/delete_story.h"

#include <string>
#include <vector>

#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/console/input.h"
#include "story/story_writing_test_fixture.h"

namespace yarnloom {

using namespace lintel;

namespace {

using DeleteStoryTest = StoryWritingFixture;

TEST_F(DeleteStoryTest, ADeletedStoryKeepsItsRecordInactiveAndItsTextAsOld) {
  const struct {
    const char* name;
    bool old_exists;
  } cases[] = {
      {"renamed", false},
      {"an older .OLD is replaced", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_caller();
    // Clears what an earlier case left, so that old_exists alone decides whether the move meets an
    // older copy.
    std::filesystem::remove(dir_ / "story1.OLD");
    write_list({named("One", "story0"), named("Two", "story1"), named("Three", "story2")});
    write_file("story1", "the text of two\r\n");
    if (c.old_exists) write_file("story1.OLD", "an older story that was deleted before\r\n");
    // The number typed is the place in the list, counted from 1, so 2 is the story whose file is
    // story1.
    type("2\r");
    delete_story();
    std::vector<StoryRecord> records = records_on_disk();
    ASSERT_EQ(records.size(), 3u);
    StoryRecord expected = named("Two", "story1");
    expected.active = 0;
    EXPECT_EQ(StoryFixture::bytes_of(records[1]), StoryFixture::bytes_of(expected));
    // Both neighbours must stay active, which would fail if the record were written one slot off.
    EXPECT_TRUE(story_is_active(records[0]));
    EXPECT_TRUE(story_is_active(records[2]));
    EXPECT_FALSE(file_exists("story1"));
    EXPECT_EQ(file_bytes("story1.OLD"), "the text of two\r\n");
  }
}

TEST_F(DeleteStoryTest, ABusyStoryIsNotDeleted) {
  write_list({named("One", "story0")});
  write_file("story0", "text");
  short_lock_waits();
  // Another program takes the record between the choice and the deletion.
  when_shown("Number of story to delete", [&] { hold_stories(1, 1); });
  // The first batch chooses the story, which sets off the hook; the second answers the pause after
  // the busy message.
  type_when_waiting({"1\r", "\r"});
  delete_story();
  EXPECT_NE(take_sent().find("Sorry, the story list is busy ... Please try again later."),
            std::string::npos);
  EXPECT_TRUE(story_is_active(records_on_disk()[0]));
  EXPECT_EQ(file_bytes("story0"), "text");
}

TEST_F(DeleteStoryTest, TheCallEndingAtTheStoryNumberDeletesNothing) {
  write_list({named("One", "story0")});
  write_file("story0", "text");
  std::string before = file_bytes("STORIES.DAT");
  board_config.keyboard_timeout = 1;
  // The number is typed without Enter, so the call times out with a valid story number half
  // entered, and that must not count as a choice.
  type("1");
  delete_story();
  EXPECT_TRUE(call_state.call_ended);
  EXPECT_EQ(file_bytes("STORIES.DAT"), before);
  EXPECT_EQ(file_bytes("story0"), "text");
  EXPECT_FALSE(file_exists("story0.OLD"));
}

}  // namespace

}  // namespace yarnloom
