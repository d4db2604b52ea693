/*
 * Runs the add command from typed keys to the bytes left on disk. The tests put a story list and a
 * text file in place, queue keystrokes, call add_to_story, then compare both files with what they
 * expect. Those about another node or program hang their interference on the menu prompt, which is
 * shown after the story has been chosen and before S saves. The change thus falls in the gap that
 * the save has to check again under the record lock.
 */
#include "story/add_to_story.h"

#include <string>
#include <vector>

#include "kit/console/input.h"
#include "story/story_writing_test_fixture.h"

namespace yarnloom {

using namespace lintel;

namespace {

using AddToStoryTest = StoryWritingFixture;

TEST_F(AddToStoryTest, AnAdditionIsAppendedAndChangesTwoFieldsOfTheRecord) {
  std::string old = addition({"The first part."});
  write_file("story0", old);
  write_list({tale()});
  call_info.caller_name = "JANE Q PUBLIC";
  // Story 1, Enter at the full screen question, one line of text, an empty line that leads to the
  // menu, then S to save.
  type("1\r\rThe second part.\r\rS\r");
  add_to_story();
  std::string text = addition({"The second part."});
  // The text carries the caller's name as held, in capitals, while the record below gets it as
  // Jane Q Public. The 8 is the length of JOHN DOE.
  text.replace(text.find("JOHN DOE"), 8, "JANE Q PUBLIC");
  EXPECT_EQ(file_bytes("story0"), old + text);
  std::vector<StoryRecord> records = records_on_disk();
  ASSERT_EQ(records.size(), 1u);
  StoryRecord expected = tale();
  expected.last_update = "04-01-91";
  expected.last_addition_by = "Jane Q Public";
  // Comparing whole records as bytes also catches a change in a field that the test does not name.
  EXPECT_EQ(StoryFixture::bytes_of(records[0]), StoryFixture::bytes_of(expected));
}

// None of the key strings gets as far as S, so the list must stay the same byte for byte and the
// text must not grow.
TEST_F(AddToStoryTest, AnAbortedOrEndedAdditionLeavesStoryAndRecordAsTheyWere) {
  const struct {
    const char* name;
    const char* keys;
  } cases[] = {
      {"aborted", "1\r\rmore\r\rA\rY\r"},
      {"call ends at the story number", ""},
      {"call ends in the lines", "1\r\rmo"},
      {"call ends at the menu", "1\r\rmore\r\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_caller();
    story_settings.max_lines = 20;
    // Three of the cases run out of keys; the short timeout makes the wait for the next one end
    // the call.
    board_config.keyboard_timeout = 1;
    write_file("story0", "old text\r\n");
    write_list({tale()});
    std::string before = file_bytes("STORIES.DAT");
    type(c.keys);
    add_to_story();
    EXPECT_EQ(file_bytes("STORIES.DAT"), before);
    EXPECT_EQ(file_bytes("story0"), "old text\r\n");
  }
}

// The save reads the record again under its lock and sets two fields in that fresh copy. Writing
// back the record loaded before the entry would undo the other node's new title; the last writer,
// though, is replaced by this caller.
TEST_F(AddToStoryTest, TheWriteBackKeepsWhatAnotherNodeChangedMeanwhile) {
  write_file("story0", "");
  write_list({tale()});
  StoryRecord changed = tale();
  changed.title = "A retitled tale";
  changed.last_addition_by = "Someone Else";
  when_shown("Message Entry Command? ", [&] { other_node_writes(1, changed); });
  // S is a batch of its own, so that the menu prompt and the change hooked to it come before the
  // save.
  type_when_waiting({"1\r\rmore\r\r", "S\r"});
  add_to_story();
  std::vector<StoryRecord> records = records_on_disk();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, "A retitled tale");
  EXPECT_EQ(records[0].last_addition_by, "John Doe");
  EXPECT_EQ(records[0].last_update, "04-01-91");
}

TEST_F(AddToStoryTest, ADeletionMadeWhileTheCallerWritesStaysADeletion) {
  // The sysop deletes the story on another node while this caller writes: the record goes
  // inactive and the text moves to story0.OLD. The addition then finds the story gone and
  // writes nothing, so no new story0 appears beside the .OLD copy.
  write_file("story0", "old text\r\n");
  write_list({tale()});
  StoryRecord deleted = tale();
  deleted.active = 0;
  when_shown("Message Entry Command? ", [&] {
    other_node_writes(1, deleted);
    std::filesystem::rename(dir_ / "story0", dir_ / "story0.OLD");
  });
  // The last Enter answers the pause after the refusal.
  type_when_waiting({"1\r\rmore\r\r", "S\r\r"});
  add_to_story();
  EXPECT_NE(take_sent().find("Sorry, that story has been deleted ..."), std::string::npos);
  EXPECT_FALSE(message_buffer.additions_saved);
  std::vector<StoryRecord> records = records_on_disk();
  ASSERT_EQ(records.size(), 1u);
  // The date and last writer must be unchanged too, not just the active flag.
  EXPECT_EQ(StoryFixture::bytes_of(records[0]), StoryFixture::bytes_of(deleted));
  EXPECT_FALSE(file_exists("story0"));
  EXPECT_EQ(file_bytes("story0.OLD"), "old text\r\n");
}

// The slot is active again, so the check for a deleted story passes and only the file name, story5
// against the chosen story0, shows that this is another story.
TEST_F(AddToStoryTest, AStoryBegunMeanwhileInTheSameSlotIsNotAddedTo) {
  write_file("story0", "old\r\n");
  write_list({tale()});
  StoryRecord other = tale();
  other.display_file_name = "story5";
  other.title = "Another tale";
  when_shown("Message Entry Command? ", [&] { other_node_writes(1, other); });
  type_when_waiting({"1\r\rmore\r\r", "S\r\r"});
  add_to_story();
  EXPECT_NE(take_sent().find("Sorry, that story has been deleted ..."), std::string::npos);
  EXPECT_EQ(StoryFixture::bytes_of(records_on_disk()[0]), StoryFixture::bytes_of(other));
  EXPECT_EQ(file_bytes("story0"), "old\r\n");
  EXPECT_FALSE(file_exists("story5"));
}

TEST_F(AddToStoryTest, ABusyRecordAtTheSaveWritesNothing) {
  write_file("story0", "old\r\n");
  write_list({tale()});
  short_lock_waits();
  // Taken only at the menu, the lock leaves the choice of the story alone and is met by the save.
  when_shown("Message Entry Command? ", [&] { hold_stories(1, 1); });
  type_when_waiting({"1\r\rmore\r\r", "S\r\r"});
  add_to_story();
  EXPECT_NE(take_sent().find("Sorry, the story list is busy ... Please try again later."),
            std::string::npos);
  EXPECT_FALSE(message_buffer.additions_saved);
  EXPECT_EQ(file_bytes("story0"), "old\r\n");
}

TEST_F(AddToStoryTest, AFailedSaveKeepsTheTextForASecondSave) {
  // The first S meets the record held by another program, which lets go while the caller
  // reads the busy message; the second S saves the text that was kept.
  const std::string kBusy = "Sorry, the story list is busy ... Please try again later.";
  write_file("story0", "old\r\n");
  write_list({tale()});
  short_lock_waits();
  // Declared outside both hooks because the outer one stores the lock's holder and the inner one,
  // run later, releases it.
  int holder = -1;
  when_shown("Message Entry Command? ", [&] {
    holder = hold_stories(1, 1);
    type("S\r");
    // Registered inside the first hook, so the lock is let go only after the first S has failed.
    // The Enter then leaves the pause and the second S saves.
    when_shown(kBusy, [&] {
      let_go(holder, 1, 1);
      type("\rS\r");
    });
  });
  type("1\r\rmore\r\r");
  add_to_story();
  std::string sent = take_sent();
  std::size_t busy = sent.find(kBusy);
  ASSERT_NE(busy, std::string::npos);
  // Searching from the busy message on skips the first menu prompt and proves that the caller came
  // back to the menu.
  EXPECT_NE(sent.find("Message Entry Command? ", busy), std::string::npos);
  EXPECT_TRUE(message_buffer.additions_saved);
  // The line stands in the file once, so the failed try left nothing behind.
  EXPECT_EQ(file_bytes("story0"), "old\r\n" + addition({"more"}));
  EXPECT_EQ(records_on_disk()[0].last_update, "04-01-91");
}

}  // namespace

}  // namespace yarnloom
