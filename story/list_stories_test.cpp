/*
 * Checks the text the story list sends against rows and colour codes spelled out here. A typical
 * test writes a story file through the fixture, runs the list and compares what take_sent returns;
 * others hand one record to story_list_row. Between them they cover the columns, the choice of
 * active records, the messages for an empty, unopenable or held file, and titles whose stored
 * bytes must not upset the row.
 */
#include "story/list_stories.h"

#include <string>
#include <vector>

#include "kit/board/call_info.h"
#include "kit/console/colours.h"
#include "platform/time/timeslice.h"
#include "story/story_test_fixture.h"

namespace yarnloom {

using namespace lintel;

namespace {

using ListStoriesTest = StoryFixture;

const std::string kGreen = "\x1b[0;1;32m";
const std::string kWhite = "\x1b[0;1;37m";
const std::string kCyan = "\x1b[0;1;36m";
const std::string kRed = "\x1b[0;1;31m";
const std::string kHeader = "(#)  Title                                               Last Update";
const std::string kRule = "---  --------------------------------------------------  -----------";
const std::string kNoStories = "Sorry, no active stories ... Try starting one of your own!";

// What the list shows: the header and the rule stand over the columns of the rows.
TEST_F(ListStoriesTest, HeaderAndRuleStandOverTheColumnsOfTheRows) {
  // A title of exactly 50 letters fills its column, so the first and last T mark where the column
  // begins and ends.
  write_list({story(std::string(50, 'T'))});
  take_sent();
  list_stories();
  std::string sent = take_sent();
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = sent.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(sent.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 4u) << sent;  // a blank line, the header, the rule, one row
  const std::string& header = lines[1];
  const std::string& rule = lines[2];
  const std::string& row = lines[3];
  EXPECT_EQ(header, kHeader);
  EXPECT_EQ(header.size(), 68u);
  EXPECT_EQ(header.find("Title"), 5u);         // column 6
  EXPECT_EQ(header.find("Last Update"), 57u);  // column 58
  EXPECT_EQ(rule, "---  " + std::string(50, '-') + "  " + std::string(11, '-'));
  // Under the rule's three spans: the number, the 50 columns of the title, the date.
  EXPECT_EQ(row.find_first_not_of(' '), 2u);
  EXPECT_EQ(row.find('T'), 5u);
  EXPECT_EQ(row.find_last_of('T'), 54u);
  // The eight-character date covers offsets 59 to 66, inside the heading's 57 to 67, with two
  // blanks before it and one after.
  EXPECT_EQ(row.find("03-31-91"), 59u);
  EXPECT_EQ(rule.substr(5, 50), std::string(50, '-'));
  EXPECT_EQ(rule.substr(57, 11), std::string(11, '-'));
}

// The numbers have one, two and three digits, up to 255, the largest a std::uint8_t holds. Title
// and padding always come to 50 columns: Dragons has 7 letters, so 43 blanks follow, and the empty
// title gets all 50.
TEST_F(ListStoriesTest, RowsRightAlignTheNumberAndPadTheTitle) {
  const std::string fifty(50, 'x');
  const struct {
    int number;
    std::string title;
    std::string row;
  } cases[] = {
      {1, "Dragons", "  1  Dragons" + std::string(43, ' ') + "    03-31-91"},
      {9, "Dragons", "  9  Dragons" + std::string(43, ' ') + "    03-31-91"},
      {10, "Dragons", " 10  Dragons" + std::string(43, ' ') + "    03-31-91"},
      {99, "Dragons", " 99  Dragons" + std::string(43, ' ') + "    03-31-91"},
      {100, "Dragons", "100  Dragons" + std::string(43, ' ') + "    03-31-91"},
      {255, fifty, "255  " + fifty + "    03-31-91"},
      {7, "", "  7  " + std::string(50, ' ') + "    03-31-91"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    std::string row(story_list_row(static_cast<std::uint8_t>(c.number), story(c.title)).view());
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(row.find("03-31-91"), 59u);  // the date begins in column 60
  }
}

TEST_F(ListStoriesTest, TheWholeRowIsCyanAfterTheLeadingBlanks) {
  output_state.graphics = true;
  EXPECT_EQ(story_list_row(5, story("Dragons")).view(),
            "  " + kCyan + "5  Dragons" + std::string(43, ' ') + "    03-31-91");
}

TEST_F(ListStoriesTest, ListsActiveStoriesOnlyUnderTheHeader) {
  output_state.graphics = true;
  // The expected rows carry the record numbers, not the place in the list: the third row reads 10,
  // not 3.
  write_list_with({1, 9, 10, 99, 100}, "Tale");
  std::string sent = take_sent();
  list_stories();
  sent = take_sent();
  std::string want = "\r\n" + kGreen + kHeader + "\r\n" + kWhite + kRule + "\r\n";
  for (const char* number : {"  1", "  9", " 10", " 99", "100"}) {
    std::string n(number);
    std::size_t blanks = n.find_first_not_of(' ');
    // For 9 the two blanks come before the colour and the digit after it; for 100 there are no
    // blanks and the row starts with the colour.
    want += n.substr(0, blanks) + kCyan + n.substr(blanks) + "  Tale" + std::string(46, ' ') +
            "    03-31-91\r\n";
  }
  EXPECT_EQ(sent, want);
}

TEST_F(ListStoriesTest, WithoutActiveStoriesItSaysSoInRed) {
  // A file with no records and a file holding only inactive ones must give the same message.
  for (bool has_records : {false, true}) {
    SCOPED_TRACE(has_records);
    fresh_caller();
    output_state.graphics = true;
    write_list(has_records ? std::vector<StoryRecord>{inactive(), inactive()}
                           : std::vector<StoryRecord>{});
    list_stories();
    EXPECT_EQ(take_sent(), "\r\n" + kGreen + kHeader + "\r\n" + kWhite + kRule + "\r\n" + kRed +
                               kNoStories + "\r\n");
  }
}

TEST_F(ListStoriesTest, AnUnopenableFileEndsTheListAfterTheHeader) {
  story_settings.story_list_path = "NO_SUCH_DIR/STORIES.DAT";
  type("\r");
  list_stories();
  std::string sent = take_sent();
  // A result of 0 means the output begins with this text, so no row stands between the rule and
  // the error.
  EXPECT_EQ(sent.find("\r\n" + kHeader + "\r\n" + kRule + "\r\nError!  Unable to open"), 0u);
  EXPECT_EQ(sent.find(kNoStories), std::string::npos);
}

TEST_F(ListStoriesTest, AHeldRecordEndsTheListInRedAfterTheRowsBeforeIt) {
  output_state.graphics = true;
  write_list({story("One"), inactive(), story("Three"), story("Four")});
  // Only record 3 is held. Record 1 is listed, record 2 is inactive and skipped, and the list
  // stops at 3 without going on to record 4.
  hold_stories(3, 3);
  type("\r");
  EXPECT_FALSE(show_story_list());
  std::string sent = take_sent();
  std::string rows = "  " + kCyan + "1  One" + std::string(47, ' ') + "    03-31-91\r\n";
  std::string want = "\r\n" + kGreen + kHeader + "\r\n" + kWhite + kRule + "\r\n" + rows + kRed +
                     "Sorry, the story list is busy ... Please try again later.\r\n\r\n";
  EXPECT_EQ(sent.substr(0, want.size()), want);
  EXPECT_NE(sent.find("Press (Enter) to continue:"), std::string::npos);
  EXPECT_EQ(sent.find(kNoStories), std::string::npos);
  EXPECT_EQ(sent.find("Four"), std::string::npos);
}

// Another node's transfer holds a record for a moment only.
int brief_holder = 0;
int passes_until_let_go = 0;
// Runs before each wait and lets record 2 go when the counter reaches zero. Later passes take the
// counter below zero, so the lock is released only once. Record 2 starts one record length into
// the file, hence the same size as offset and as length.
void let_go_after_some_passes() {
  if (brief_holder != 0 && --passes_until_let_go == 0) {
    platform_dos_lock(brief_holder, kStoryRecordSize, kStoryRecordSize, true);
  }
}

TEST_F(ListStoriesTest, ARecordHeldForAMomentIsWaitedFor) {
  write_list({story("One"), story("Two"), story("Three")});
  brief_holder = hold_stories(2, 2);
  passes_until_let_go = 20;
  platform_add_before_wait(let_go_after_some_passes);
  EXPECT_TRUE(show_story_list());
  // The hook is taken out and the holder cleared so that waits in later tests do not count passes.
  platform_remove_before_wait(let_go_after_some_passes);
  brief_holder = 0;
  std::string sent = take_sent();
  for (const char* title : {"One", "Two", "Three"}) EXPECT_NE(sent.find(title), std::string::npos);
  EXPECT_EQ(sent.find("busy"), std::string::npos);
}

TEST_F(ListStoriesTest, MacroTokensInTitlesAreExpandedForTheViewer) {
  write_list({story("The tale of @USER@")});
  call_info.caller_name = "MARY SMITH";
  list_stories();
  // The expanded title is padded, so the date keeps its column.
  std::string title = "The tale of MARY SMITH";
  // The stored title has 18 characters and the expanded one 22, so 28 blanks follow; padding
  // before expansion would give 32 and push the date four columns right.
  EXPECT_NE(
      take_sent().find("  1  " + title + std::string(50 - title.size(), ' ') + "    03-31-91\r\n"),
      std::string::npos);
}

TEST_F(ListStoriesTest, ATitleCannotSteerTheReadersTerminalOrShowTheHostsPaths) {
  call_info.start_directory = "/srv/doors";
  call_info.system_directory = "/srv/pcb";
  StoryRecord r = story("\x1b[2J\x1b[1;1HFake\rmenu\x07 $PLAY$$@$", true, "\x1b[8m4-91");
  write_list({r});
  list_stories();
  // Esc, carriage return and bell are gone, but the printable rest of each sequence stays as plain
  // text. The two dollar tokens leave nothing, so 17 characters remain and 33 blanks fill the
  // column.
  std::string title = "[2J[1;1HFakemenu ";
  EXPECT_NE(
      take_sent().find("  1  " + title + std::string(50 - title.size(), ' ') + "    [8m4-91\r\n"),
      std::string::npos);
}

TEST_F(ListStoriesTest, AnOverlongLengthByteShowsOnlyTheTitleField) {
  std::string bytes = bytes_of(story(std::string(50, 'T')));
  bytes[36] = static_cast<char>(255);  // the title claims more than its field
  write_file("STORIES.DAT", bytes);
  list_stories();
  // The stored length says 255, yet 50 letters are followed by the date in its usual column, so
  // nothing beyond the title field is shown.
  EXPECT_NE(take_sent().find("  1  " + std::string(50, 'T') + "    03-31-91\r\n"),
            std::string::npos);
}

}  // namespace

}  // namespace yarnloom
