/*
 * Runs the main menu on scripted keys and checks what was sent. The keys are typed ahead,
 * main_menu runs until Q or the end of the call, and the number of times the menu heading appears
 * tells how many rounds were drawn. The last test uses the story fixture instead, since it needs a
 * story file whose records can be held.
 */
#include "story/main_menu.h"

#include <string>

#include "kit/board/call_state.h"
#include "kit/board/pcboard_users.h"
#include "kit/console/console_test_fixture.h"
#include "kit/console/input.h"
#include "kit/files/record_file.h"
#include "platform/time/clock.h"
#include "story/story_test_fixture.h"

namespace yarnloom {

using namespace lintel;

namespace {

using MainMenuTest = ConsoleFixture;

const std::string kYellow = "\x1b[0;1;33m";
const std::string kCyan = "\x1b[0;1;36m";
const std::string kRed = "\x1b[0;1;31m";
const std::string kReset = "\x1b[0m";
const std::string kHead = "Select an option from the list below:";
const std::string kDeleteLine = kRed + "* " + kCyan + "(D)elete a story\r\n";

// Spells out one round as a caller with graphics sees it; the delete line, with its red star, is
// in it only for the story sysop.
std::string menu_round(bool story_sysop) {
  std::string s = "\r\n" + kYellow + kHead + "\r\n\r\n";
  s += kCyan + "  (A)dd to a story\r\n" + kCyan + "  (B)egin a new story\r\n";
  if (story_sysop) s += kDeleteLine;
  s += kCyan + "  (I)nformation on story\r\n" + kCyan + "  (L)ist stories\r\n";
  s += kCyan + "  (Q)uit to PCBoard\r\n" + kCyan + "  (R)ead a story\r\n";
  return s + "\r\n" + kYellow + "What would you like to do? " + kReset;
}

int count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

TEST_F(MainMenuTest, OneRoundIsShownExactlyWithColours) {
  output_state.graphics = true;
  type("Q\r");
  main_menu();
  // Compares only as much of the output as one round is long; what is sent after the prompt is not
  // checked.
  EXPECT_EQ(take_sent().substr(0, menu_round(false).size()), menu_round(false));
}

TEST_F(MainMenuTest, WithoutGraphicsTheSameLinesComeBare) {
  type("q\r");
  main_menu();
  std::string sent = take_sent();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  EXPECT_NE(sent.find("\r\n  (A)dd to a story\r\n  (B)egin a new story\r\n  (I)nformation"),
            std::string::npos);
}

TEST_F(MainMenuTest, OnlySecurityLevel110IsOfferedDelete) {
  // The level must equal 110: the higher levels 111 and 120 are refused just like 109. Where D is
  // not offered it is typed before Q, so a second heading must appear.
  const struct {
    int level;
    bool offered;
  } cases[] = {{110, true}, {109, false}, {111, false}, {120, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    fresh();
    output_state.graphics = true;
    user_record.security = static_cast<std::uint8_t>(c.level);
    type(c.offered ? "q\r" : "d\rq\r");
    main_menu();
    std::string sent = take_sent();
    EXPECT_EQ(sent.substr(0, menu_round(c.offered).size()), menu_round(c.offered));
    if (!c.offered) {
      EXPECT_EQ(count(sent, kHead), 2);  // D did nothing but show the menu again
    }
  }
}

TEST_F(MainMenuTest, EveryOtherAnswerShowsTheMenuAgain) {
  for (const char* answer : {"x", "7", "", " ", "Z", "?"}) {
    SCOPED_TRACE(answer);
    fresh();
    type(std::string(answer) + "\rq\r");
    main_menu();
    std::string sent = take_sent();
    EXPECT_EQ(count(sent, kHead), 2);
    EXPECT_EQ(count(sent, "What would you like to do? "), 2);
  }
}

TEST_F(MainMenuTest, ManyRoundsInOneCall) {
  std::string keys;
  // Each of the 200 empty answers brings the menu back, and the round that reads q makes 201.
  for (int i = 0; i < 200; ++i) keys += "\r";  // within the keyboard queue
  type(keys + "q\r");
  main_menu();
  EXPECT_EQ(count(take_sent(), kHead), 201);
}

TEST_F(MainMenuTest, TheAnswerIsOneCharacter) {
  // Typing on after the first character is refused, so "qx" still quits.
  type("qx\r");
  main_menu();
  EXPECT_EQ(count(take_sent(), kHead), 1);
}

TEST_F(MainMenuTest, AnAnswerLeftFromAPauseDoesNotReachTheNextCommand) {
  // "2" typed at the last command's "Press (Enter)" pause would otherwise choose story 2.
  input_state.command_line = "2";
  type("q\r");
  main_menu();
  EXPECT_TRUE(input_state.command_line.empty());
}

TEST_F(MainMenuTest, AnEndedCallLeavesTheMenuAsQuitWould) {
  // The menu is still drawn once, since main_menu looks at call_ended only after asking; it then
  // returns before x is looked up.
  call_state.call_ended = true;
  type("x\r");
  main_menu();
  EXPECT_EQ(count(take_sent(), kHead), 1);
}

TEST_F(MainMenuTest, ACallEndedInsideACommandDoesNotDrawTheMenuAgain) {
  board_config.keyboard_timeout = 1;
  type("b\r");  // the new story's questions wait; the keyboard time-out ends the call there
  main_menu();
  EXPECT_TRUE(call_state.call_ended);
  EXPECT_EQ(count(take_sent(), kHead), 1);
}

// -- a story list another program holds ------------------------------------

using MainMenuStoryTest = StoryFixture;

TEST_F(MainMenuStoryTest, EachCommandWaitsOneBoundForAHeldListThenIsBackAtTheMenu) {
  write_list({story("One"), story("Two")});
  hold_stories(1, 2);
  type("l\r\rr\r\rq\r");  // each command ends at its pause
  std::int64_t start = platform_monotonic_ms();
  main_menu();
  std::int64_t waited = platform_monotonic_ms() - start;
  const std::int64_t bound = record_file_layer_state.lock_wait_ms;
  // The menu calls record_lock_wait_start before each command, so L and R each wait one full
  // bound, two in all, although two records are held. The upper limit adds four clock ticks of
  // slack.
  EXPECT_GE(waited, 2 * bound);
  EXPECT_LE(waited, 2 * bound + 4 * kClockTickMs);
  std::string sent = take_sent();
  EXPECT_EQ(count_of(sent, "Sorry, the story list is busy"), 2);
  // The menu is drawn before L, before R and before Q.
  EXPECT_EQ(count_of(sent, kHead), 3);
  // A held list must not pass for an empty one, and R has to stop before it asks for a number.
  EXPECT_EQ(count_of(sent, "Sorry, no active stories"), 0);
  EXPECT_EQ(count_of(sent, "Number of story"), 0);
}

}  // namespace

}  // namespace yarnloom
