#include "tools/board/story_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace yarnloom_board {

namespace {

const std::string kSeparator = "(" + std::string(70, '-') + ")";

std::string addition(const std::string& who, const std::vector<std::string>& lines) {
  std::string text = kSeparator + "\r\nAdditions made by: " + who + " on 122526\r\n\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text + "\r\n";
}

TEST(StoryExport, AdditionsUnderTheirHeadings) {
  std::string text = addition("ANN", {"One.", "", "Two."}) + addition("BOB", {""}) + "\x1a";
  std::vector<StoryAddition> additions = additions_of(text);
  ASSERT_EQ(additions.size(), 2u);
  EXPECT_EQ(additions[0].heading, "Additions made by: ANN on 122526");
  EXPECT_EQ(additions[0].lines, (std::vector<std::string>{"One.", "", "Two."}));
  EXPECT_EQ(additions[1].heading, "Additions made by: BOB on 122526");
  EXPECT_EQ(additions[1].lines, (std::vector<std::string>{""}));
}

TEST(StoryExport, TextsNotWrittenByTheDoor) {
  struct Case {
    std::string text;
    std::size_t additions;
    std::string first_heading;
    std::vector<std::string> first_lines;
  } cases[] = {
      {"", 0, "", {}},
      // A file edited by hand: LF lines, text before any heading.
      {"Prologue\n" + kSeparator + "\nAdditions made by: X on 010190\n\nBody\n\n",
       2,
       "",
       {"Prologue"}},
      // A separator without its heading line is text.
      {kSeparator + "\r\nnot a heading\r\n", 1, "", {kSeparator, "not a heading"}},
      // Bytes after the end-of-file mark are no text.
      {addition("A", {"x"}) + "\x1agarbage\r\n", 1, "Additions made by: A on 122526", {"x"}},
  };
  for (const Case& c : cases) {
    std::vector<StoryAddition> additions = additions_of(c.text);
    ASSERT_EQ(additions.size(), c.additions) << c.text;
    if (c.additions == 0) continue;
    EXPECT_EQ(additions[0].heading, c.first_heading) << c.text;
    EXPECT_EQ(additions[0].lines, c.first_lines) << c.text;
  }
}

TEST(StoryExport, ASaveUnderWayIsNotShown) {
  std::string before = addition("ANN", {"One."}) + "\x1a";
  std::string during = addition("ANN", {"One."}) + addition("BOB", {"Half"});
  std::string start = std::to_string(before.size() - 1);
  struct Case {
    std::string note;
    std::string shown;
  } cases[] = {
      {"ROLLBACK " + start + " 1\r\n\x1a" + "END\r\n", before},
      {"ROLLBACK " + start + " 0\r\nEND\r\n", before.substr(0, before.size() - 1)},
      // Not a whole note (the saver died writing it): the text as it stands.
      {"ROLLBACK " + start + " 1\r\n\x1a", during},
      {"", during},
      {"ROLLBACK 99999 0\r\nEND\r\n", during},
      {"ROLLBACK x 0\r\nEND\r\n", during},
  };
  for (const Case& c : cases) EXPECT_EQ(text_before_append(during, c.note), c.shown) << c.note;
}

}  // namespace

}  // namespace yarnloom_board
