/*
 * Runs board_findings on a freshly made sample board whose door configuration is rewritten for
 * each case. Findings are mostly compared as whole lists, so an extra finding fails a case just as
 * a missing one does. That makes the wording of the messages, and a sample board without problems
 * of its own, part of what is tested.
 */
#include "tools/board/board_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/host_files_test_support.h"
#include "tools/board/board_files.h"
#include "tools/board/sample_board.h"

namespace yarnloom_board {

namespace {

// Gives each test its own sample board in a scratch directory.
class BoardCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path has to be short: a board directory over the length limit would add its own finding
    // to every case.
    ASSERT_TRUE(scratch_.make_short("chk"));
    ASSERT_EQ(init_board(scratch_.path()), 0);
    // One directory serves as board and door directory, so run() tests it for entry once.
    places_ = {scratch_.path(), scratch_.path()};
  }
  // Replaces the whole configuration file and checks again, so cases within one test do not build
  // on each other.
  std::vector<std::string> findings_with_config(const std::vector<std::string>& lines) {
    write_bytes(board_path(scratch_.path(), kDoorConfigName), crlf_lines(lines));
    return board_findings(places_, current_account());
  }
  ScratchDir scratch_;
  CheckPlaces places_;
};

TEST_F(BoardCheckTest, TheDoorConfigurationLineByLine) {
  // 31 letters and the four of .DAT make 35, the longest name accepted; the case with X added has
  // 36 and falls just outside. The test creates no file of this name and still expects no finding.
  const std::string name35 = std::string(31, 'S') + ".DAT";
  const struct {
    const char* what;
    std::vector<std::string> lines;
    const char* finding;  // "" for none
  } cases[] = {
      {"the sample's own", {"BIOS", "STORIES.DAT", "50", "20"}, ""},
      {"driver words in any case", {"interrupt", "STORIES.DAT", "50", "20"}, ""},
      {"a story list name of exactly 35", {"BIOS", name35, "50", "20"}, ""},
      {"a number followed by words", {"BIOS", "STORIES.DAT", "50 lines", "20"}, ""},
      {"a word that picks the interrupt driver",
       {"HAYES", "STORIES.DAT", "50", "20"},
       "YARNLOOM.CFG line 1: \"HAYES\" is not BIOS, INTERRUPT or HIGHSPEED: the kit's "
       "interrupt-driven serial driver will be used"},
      {"a story list name of 36",
       {"BIOS", name35 + "X", "50", "20"},
       "YARNLOOM.CFG line 2: the story list name is 36 characters, more than 35: the door "
       "refuses it at start-up"},
      {"no story list name",
       {"BIOS", "", "50", "20"},
       "YARNLOOM.CFG line 2 is empty: the door has no story list name"},
      {"a number past a byte",
       {"BIOS", "STORIES.DAT", "300", "20"},
       "YARNLOOM.CFG line 3 (most lines in one addition): 300 is taken modulo 256, as 44"},
      {"a story limit of 0",
       {"BIOS", "STORIES.DAT", "50", "0"},
       "YARNLOOM.CFG line 4 (story limit) is 0: no caller can begin a story"},
      {"a number with letters",
       {"BIOS", "STORIES.DAT", "50", "20x"},
       "YARNLOOM.CFG line 4 (story limit): \"20x\" is not a number: the door ends with Runtime "
       "error 106"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> found = findings_with_config(c.lines);
    if (std::string(c.finding).empty()) {
      EXPECT_EQ(found, std::vector<std::string>{});
    } else {
      // Comparing with a list of one also proves that the bad line disturbs no other check.
      EXPECT_EQ(found, std::vector<std::string>{c.finding});
    }
  }
}

TEST_F(BoardCheckTest, AStoryListInAMissingDirectoryIsNamed) {
  std::vector<std::string> found = findings_with_config({"BIOS", "NODIR/STORIES.DAT", "50", "20"});
  ASSERT_EQ(found.size(), 1u);
  // Matches the start of the finding and leaves its explanation free to change.
  EXPECT_NE(found[0].find("YARNLOOM.CFG line 2: the story list NODIR/STORIES.DAT"),
            std::string::npos)
      << found[0];
}

}  // namespace

}  // namespace yarnloom_board
