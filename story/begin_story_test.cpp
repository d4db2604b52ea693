#include "story/begin_story.h"

#include <string>
#include <vector>

#include "kit/board/pcboard_dat.h"
#include "kit/console/input.h"
#include "kit/files/files_test_support.h"
#include "story/story_writing_test_fixture.h"

namespace yarnloom {

using namespace lintel;

namespace {

using BeginStoryTest = StoryWritingFixture;

const std::string kLimit = "Sorry, the active story limit has been reached.";

TEST_F(BeginStoryTest, ANewStoryIsSavedThenRecordedFieldByField) {
  call_info.caller_name = "MARY ANN MCDONALD";
  type("The Lighthouse\r\rThe lamp went out.\r\rS\r");
  begin_story();
  std::string sent = take_sent();
  EXPECT_NE(sent.find("Please choose a title for your story.  You are allowed 50 columns.\r\n"),
            std::string::npos);
  EXPECT_NE(sent.find("Title, (Enter)=abort? "), std::string::npos);

  std::string text = addition({"The lamp went out."});
  text.replace(text.find("JOHN DOE"), 8, "MARY ANN MCDONALD");
  EXPECT_EQ(file_bytes("story0"), text);
  std::vector<StoryRecord> records = records_on_disk();
  ASSERT_EQ(records.size(), 1u);
  const StoryRecord& r = records[0];
  EXPECT_EQ(r.display_file_name, "story0");
  EXPECT_EQ(r.title, "The Lighthouse");
  EXPECT_EQ(r.author, "Mary Ann Mcdonald");
  EXPECT_EQ(r.last_update, "04-01-91");
  EXPECT_EQ(r.last_addition_by, "Mary Ann Mcdonald");
  EXPECT_EQ(r.active, 1);
  EXPECT_EQ(r.start_date, "04-01-91");
  // Bytes behind each text stay zero, as in a record filled with zeros first.
  EXPECT_EQ(StoryFixture::bytes_of(r).substr(36 + 1 + 14, 36), std::string(36, '\0'));
}

TEST_F(BeginStoryTest, TheLimitRefusesANewStoryBeforeAnythingIsAsked) {
  const struct {
    const char* name;
    int limit;
    int active;
  } cases[] = {
      {"at the limit", 3, 3},
      {"above a lowered limit", 3, 4},
      {"limit 0, no stories", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_caller();
    story_settings.story_limit = static_cast<std::uint8_t>(c.limit);
    std::vector<int> numbers;
    for (int n = 1; n <= c.active; ++n) numbers.push_back(n);
    write_list_with(numbers);
    std::string before = file_bytes("STORIES.DAT");
    type("\r");
    begin_story();
    std::string sent = take_sent();
    std::size_t at = sent.find("\r\n" + kLimit + "\r\n\r\n");
    EXPECT_NE(at, std::string::npos);
    EXPECT_NE(sent.find("Press (Enter) to continue:", at), std::string::npos);
    EXPECT_EQ(sent.find("Title"), std::string::npos);
    EXPECT_EQ(file_bytes("STORIES.DAT"), before);
    EXPECT_FALSE(file_exists("story" + std::to_string(c.active)));
  }
}

TEST_F(BeginStoryTest, ATitleIsPrintableTextOfAtMost50Columns) {
  const struct {
    const char* name;
    std::string typed;
    std::string stored;  // empty: the command ends with nothing stored
  } cases[] = {
      {"empty", "", ""},
      {"50 escape bytes", std::string(50, '\x1b'), ""},
      {"control characters", "A\x1c\x1d \x1e\x1ftale\x1f", "A tale"},
      {"colour tokens stay", "@X1FA bright tale", "@X1FA bright tale"},
      {"cut at 50", std::string(60, 'x'), std::string(50, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_caller();
    story_settings.story_limit = 10;
    story_settings.max_lines = 20;
    board_config.accept_all_input = true;  // every byte reaches the line editor
    std::filesystem::remove(dir_ / "STORIES.DAT");
    std::filesystem::remove(dir_ / "story0");
    type(c.typed + "\r\rone\r\rS\r");
    begin_story();
    std::vector<StoryRecord> records = records_on_disk();
    if (c.stored.empty()) {
      EXPECT_TRUE(records.empty());
      EXPECT_FALSE(file_exists("story0"));
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].title.str(), c.stored);
  }
}

TEST_F(BeginStoryTest, AnAbortedOrEndedEntryStoresNothing) {
  const struct {
    const char* name;
    const char* keys;
  } cases[] = {
      {"aborted", "A tale\r\rone\r\rA\rY\r"},
      {"call ends at the title", "A ta"},
      {"call ends at the full screen question", "A tale\r"},
      {"call ends in the lines", "A tale\r\rone"},
      {"call ends at the menu", "A tale\r\rone\r\r"},
      {"call ends at the abort question", "A tale\r\rone\r\rA\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_caller();
    story_settings.story_limit = 10;
    story_settings.max_lines = 20;
    board_config.keyboard_timeout = 1;
    write_list({inactive()});
    std::string before = file_bytes("STORIES.DAT");
    type(c.keys);
    begin_story();
    EXPECT_EQ(file_bytes("STORIES.DAT"), before);
    EXPECT_FALSE(file_exists("story0"));  // the claimed name is given up
  }
}

TEST_F(BeginStoryTest, ANewStoryTakesTheFirstFreeSlotAndAFileNameNoOtherStoryHas) {
  // Stories story0, story1, story2 were begun; the first was deleted (its text kept as .OLD).
  // Two are active, so "story2" would be the name; it is taken, and so is the leftover
  // "story3" of a story whose record was never written.
  write_list({named("Gone", "story0", false), named("Two", "story1"), named("Three", "story2")});
  write_file("story0.OLD", "old");
  write_file("story1", "one");
  write_file("story2", "two");
  write_file("story3", "orphan");
  type("Four\r\rline\r\rS\r");
  begin_story();
  std::vector<StoryRecord> records = records_on_disk();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].title, "Four");
  EXPECT_EQ(records[0].display_file_name, "story4");
  EXPECT_EQ(file_bytes("story4"), addition({"line"}));
  EXPECT_EQ(file_bytes("story3"), "orphan");
  EXPECT_EQ(file_bytes("story0.OLD"), "old");
}

TEST_F(BeginStoryTest, TwoNodesBeginningAtOnceKeepBothStories) {
  // While this caller writes, another node places its new story in the free slot 2.
  write_list({story("One"), inactive()});
  StoryRecord theirs = named("Theirs", "story9");
  when_shown("Message Entry Command? ", [&] { other_node_writes(2, theirs); });
  type_when_waiting({"Mine\r\rline\r\r", "S\r"});
  begin_story();
  std::vector<StoryRecord> records = records_on_disk();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].title, "Theirs");
  EXPECT_EQ(records[2].title, "Mine");
  EXPECT_EQ(records[2].display_file_name, "story1");
}

TEST_F(BeginStoryTest, ABusyStoryListEndsTheCommandAndWritesNoRecord) {
  write_list({story("One"), inactive()});
  short_lock_waits();
  // The other program takes the free slot's lock while the caller writes, and keeps it.
  when_shown("Message Entry Command? ", [&] { hold_stories(2, 2); });
  type_when_waiting({"Mine\r\rline\r\r", "S\r\r"});
  begin_story();
  EXPECT_NE(take_sent().find("Sorry, the story list is busy ... Please try again later."),
            std::string::npos);
  std::vector<StoryRecord> records = records_on_disk();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_FALSE(story_is_active(records[1]));
}

TEST_F(BeginStoryTest, TheLimitReachedWhileTheCallerWritesRefusesTheSave) {
  story_settings.story_limit = 1;
  write_list({inactive()});
  when_shown("Message Entry Command? ", [&] {
    other_node_writes(1, named("Theirs", "story9"));
    type("S\r");
    when_shown(kLimit, [] { type("\rA\ry\r"); });
  });
  type("Mine\r\rline\r\r");
  begin_story();
  std::string sent = take_sent();
  std::size_t refused = sent.find("\r\n" + kLimit + "\r\n\r\n");
  ASSERT_NE(refused, std::string::npos);
  EXPECT_NE(sent.find("Message Entry Command? ", refused), std::string::npos);
  EXPECT_FALSE(message_buffer.additions_saved);
  std::vector<StoryRecord> records = records_on_disk();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, "Theirs");
  EXPECT_FALSE(file_exists("story0"));  // the claimed name given up with the aborted text
}

TEST_F(BeginStoryTest, TwoNodesPlacingAtOnceCountOneAfterTheOther) {
  // The other node is placing its story (it holds the placement lock, just past the last of
  // the 255 slots) when this caller saves: the save waits, then counts the other story too.
  story_settings.story_limit = 1;
  write_list({inactive()});
  short_lock_waits();
  int placing = -1;
  when_shown("Message Entry Command? ", [&] {
    placing = hold_stories(256, 256);
    type("S\r");
    // Its next step comes while this save waits for the lock.
    when_shown("Message Entry Command? ", [&] {
      other_node_writes(1, named("Theirs", "story9"));
      let_go(placing, 256, 256);
      when_shown(kLimit, [] { type("\rA\ry\r"); });
    });
  });
  type("Mine\r\rline\r\r");
  begin_story();
  EXPECT_NE(take_sent().find(kLimit), std::string::npos);
  std::vector<StoryRecord> records = records_on_disk();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, "Theirs");
  EXPECT_FALSE(file_exists("story0"));
}

TEST_F(BeginStoryTest, ARecordThatCannotBeWrittenTakesTheAdditionBack) {
  // The disk holds the new story's text (and the roll-back note made before it) but not the
  // record behind the last one.
  write_list({story("One")});
  std::string text = addition({"line"});
  const std::string note = "ROLLBACK 0 0\r\nEND\r\n";
  files_test::set_env("LTL_DISK_LIMIT", std::to_string(note.size() + text.size() + 10).c_str());
  platform_dos_files_reset();
  std::string text_at_error = "not seen";
  when_shown("Error!  Unable to write story list data file ...", [&] {
    text_at_error = file_bytes("story1");
    type("\rA\ry\r");
  });
  type("Mine\r\rline\r\rS\r");
  begin_story();
  EXPECT_EQ(text_at_error, "");
  EXPECT_FALSE(message_buffer.additions_saved);
  EXPECT_NE(take_sent().find("Message Entry Command? ", 0), std::string::npos);
  std::vector<StoryRecord> records = records_on_disk();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, "One");
  EXPECT_FALSE(file_exists("story1"));
}

}  // namespace

}  // namespace yarnloom
