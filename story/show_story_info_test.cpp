/*
 * Checks the information screen byte for byte, colours included, against records written to a
 * story list. The tests cover who sees the file name, how tokens in a record are expanded, which
 * control bytes are dropped, and leaving without a choice.
 */
#include "story/show_story_info.h"

#include <string>

#include "kit/board/call_info.h"
#include "story/story_test_fixture.h"

namespace yarnloom {

using namespace lintel;

namespace {

using ShowStoryInfoTest = StoryFixture;

const std::string kYellow = "\x1b[0;1;33m";
const std::string kCyan = "\x1b[0;1;36m";

// One line as sent with graphics on; tests that use it must set output_state.graphics first.
std::string field(const std::string& label, const std::string& value) {
  return kYellow + label + kCyan + value + "\r\n";
}

TEST_F(ShowStoryInfoTest, ShowsTheFieldsAndTheFileOnlyToLevel110) {
  // Levels on both sides of 110 show that the match is exact: 111 and 120 do not see the file name
  // either.
  for (int level : {110, 20, 111, 120}) {
    SCOPED_TRACE(level);
    fresh_caller();
    output_state.graphics = true;
    user_record.security = static_cast<std::uint8_t>(level);
    StoryRecord r = story("The long night");
    r.display_file_name = "STORY2.TXT";
    write_list({inactive(), r});
    type("2\r\r");
    show_story_info();
    std::string sent = take_sent();

    std::string want =
        "\r\n" + field("Title           : ", "The long night") +
        field("Author          : ", "Mary Smith") + field("Last Update     : ", "03-31-91") +
        field("Start Date      : ", "01-02-91") + field("Last Addition By: ", "John Doe");
    if (level == 110) want += field("Display File    : ", "STORY2.TXT");
    want += "\r\n";  // the pause's line end
    std::size_t at = sent.find("\r\n" + kYellow + "Title");
    ASSERT_NE(at, std::string::npos) << sent;
    // Compares the whole block, so a Display File line at the wrong level fails here.
    EXPECT_EQ(sent.substr(at, want.size()), want);
    EXPECT_NE(sent.find("Press (Enter) to continue:", at), std::string::npos);
  }
}

TEST_F(ShowStoryInfoTest, NamesInTheRecordAreExpandedAsMacros) {
  StoryRecord r = story("For @USER@");
  write_list({r});
  type("1\r\r");
  show_story_info();
  // Graphics is not switched on here, so label and value are looked for with no colour sequence
  // between them.
  EXPECT_NE(take_sent().find("Title           : For JOHN DOE\r\n"), std::string::npos);
}

TEST_F(ShowStoryInfoTest, TheFieldsCannotSteerTheReadersTerminalOrShowTheHostsPaths) {
  output_state.graphics = true;
  call_info.start_directory = "/srv/doors";
  // The brackets make an expansion to nothing visible: $PLAY$ must leave "[]".
  StoryRecord r = story("$RED$Red\x1b[1;1H tale [$PLAY$]");
  r.author = "Mary\x1b]0;owned\x07";
  r.last_addition_by = "John\rDoe";
  write_list({r});
  type("1\r\r");
  show_story_info();
  std::string sent = take_sent();
  // $RED$ still becomes a colour, while the raw escape byte goes and its remains, "[1;1H", stay as
  // plain text.
  EXPECT_NE(sent.find(field("Title           : ", "\x1b[0;1;31mRed[1;1H tale []")),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find(field("Author          : ", "Mary]0;owned")), std::string::npos);
  EXPECT_NE(sent.find(field("Last Addition By: ", "JohnDoe")), std::string::npos);
}

TEST_F(ShowStoryInfoTest, NoStoryChosenShowsNoInformationAndNoPause) {
  write_list({story("One")});
  // A bare return names no story, so select_story gives 0.
  type("\r");
  show_story_info();
  std::string sent = take_sent();
  EXPECT_EQ(sent.find("Title           : "), std::string::npos);
  EXPECT_EQ(sent.find("Press (Enter) to continue:"), std::string::npos);
}

}  // namespace

}  // namespace yarnloom
