/*
 * Plays the caller at the More prompt and the Enter pause, and compares the bytes sent and the
 * state left behind with what each case expects. A test puts the line counter and the caller's
 * settings in place, queues keys with type, runs check_more or one of its neighbours and then
 * takes the output with take_sent. Keys must be queued before the call, since the prompt reads its
 * answer inside it. The line counter links the steps: its value decides whether a prompt is due,
 * and afterwards it holds the caller's decision.
 */
#include "kit/console/paging.h"

#include <string>

#include "kit/board/call_state.h"
#include "kit/console/colours.h"
#include "kit/console/display_test_fixture.h"
#include "kit/console/input_errors.h"
#include "kit/line/sysop_screen.h"

namespace lintel {

namespace {

using PagingTest = DisplayFixture;

// Must match the prompt and hint in paging.cpp to the character, with one space between them,
// because the tests search for it and count it.
constexpr std::string_view kMore = "More: (Enter) or (Y)es, (N)o, (NS)non-stop? ";

// A More prompt is due: the page is full.
void page_full() {
  // One past the page length of 23; a counter equal to the page length still passes check_more.
  output_state.line_counter = 24;
}

TEST_F(PagingTest, APageOf23LinesPromptsAtThe24thCheck) {
  output_state.line_counter = 1;
  type("\r");
  int prompted_at = 0;
  // The counter starts at 1 and goes up with each newline, so call n checks the value n: 23 passes
  // and 24 prompts. The bound of 30 only ends a run without a prompt, which leaves prompted_at at
  // 0.
  for (int call = 1; call <= 30 && prompted_at == 0; ++call) {
    check_more();
    if (take_sent().find("More:") != std::string::npos) prompted_at = call;
    newline();
  }
  EXPECT_EQ(prompted_at, 24);
}

TEST_F(PagingTest, TheMorePromptShowsTheTimeLeftExceptForALocalStart) {
  page_full();
  type("\r");
  check_more();
  // Taking the output here empties it, so the search for "left" further down cannot hit this first
  // prompt.
  std::string first = take_sent();
  EXPECT_NE(first.find("(60 left) " + std::string(kMore)), std::string::npos) << first;

  page_full();
  call_info.mode_letter = 'K';
  type("\r");
  check_more();
  std::string sent = take_sent();
  EXPECT_NE(sent.find(kMore), std::string::npos);
  EXPECT_EQ(sent.find("left"), std::string::npos);
}

struct AnswerCase {
  const char* keys;
  const char* pending;  // the program's command line before the prompt
  bool stop;
  // 1 when the output goes on, as the prompt resets it; otherwise the special value for non-stop
  // or stopped output.
  std::int16_t line_counter;
  // The pending line comes back unless the answer was an unknown word, which takes its place.
  const char* command_line;  // afterwards
  int prompts;
};

TEST_F(PagingTest, Answers) {
  // In "F X" the F throws away the stacked X and asks again, the empty second answer goes on, and
  // the Q put aside returns. In "r" the word is put back on the command line, which is then no
  // longer empty and replaces the saved Q.
  const AnswerCase cases[] = {
      {"\r", "Q", false, 1, "Q", 1},
      {"y\r", "", false, 1, "", 1},
      {"YES\r", "", false, 1, "", 1},
      {"n\r", "Q", true, kLineCounterStopped, "Q", 1},
      {"NO\r", "", true, kLineCounterStopped, "", 1},
      {"ns\r", "", false, kLineCounterNonStop, "", 1},
      // Any other word stops and stays for the program's next prompt.
      {"S\r", "", true, kLineCounterStopped, "S", 1},
      {"r\r", "Q", true, kLineCounterStopped, "R", 1},
      {"R;3\r", "", true, kLineCounterStopped, "R 3", 1},
      // No LTLMORE here: the help shows nothing and the prompt comes again.
      {"?\ry\r", "", false, 1, "", 2},
      {"F X\r\r", "Q", false, 1, "Q", 2},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.keys);
    // A stopped counter left by the case before would make check_more return without prompting.
    fresh();
    caller_defaults();
    input_state.command_line = c.pending;
    // Reading the answer overwrites the input word, so finding W afterwards proves that
    // more_prompt restored it.
    input_state.input_word = "W";
    page_full();
    type(c.keys);
    EXPECT_EQ(check_more(), c.stop);
    EXPECT_EQ(output_state.line_counter, c.line_counter);
    EXPECT_EQ(input_state.command_line.view(), c.command_line);
    EXPECT_EQ(input_state.input_word.view(), "W");
    EXPECT_EQ(count_of(take_sent(), kMore), c.prompts);
  }
}

TEST_F(PagingTest, QuestionMarkShowsTheHelpThenAsksAgain) {
  write_file("LTLMORE", "Y continues, N stops.\r\n");
  page_full();
  // The second, empty answer ends the loop that the question mark keeps going.
  type("?\r\r");
  EXPECT_FALSE(check_more());
  std::string sent = take_sent();
  std::size_t help = sent.find("Y continues, N stops.");
  ASSERT_NE(help, std::string::npos);
  EXPECT_LT(sent.find(kMore), help);
  // Searching from the help text onwards finds only a prompt that came after it.
  EXPECT_NE(sent.find(kMore, help), std::string::npos);
}

TEST_F(PagingTest, AfterNoEveryCheckStopsUntilTheNextCommandWord) {
  page_full();
  type("N\r");
  EXPECT_TRUE(check_more());
  take_sent();
  EXPECT_TRUE(check_more());
  EXPECT_TRUE(check_more());
  EXPECT_EQ(take_sent(), "");  // no further prompt
  // Reading a new command word lifts the stop, so the check after it passes again.
  get_command_word();
  EXPECT_FALSE(check_more());
}

TEST_F(PagingTest, AStoppedOrCancelledOutputStopsWithoutAPrompt) {
  for (std::int16_t counter : {kLineCounterStopped, kLineCounterRedraw, kLineCounterFlushed}) {
    output_state.line_counter = counter;
    EXPECT_TRUE(check_more());
  }
  // A counter of 5 stops nothing by itself, so the true comes from call_ended alone.
  output_state.line_counter = 5;
  call_state.call_ended = true;
  EXPECT_TRUE(check_more());
  EXPECT_EQ(take_sent(), "");
}

TEST_F(PagingTest, ShortPagesAndTheNoPagingFlagNeverPrompt) {
  // A page length of 5 is the upper end of the range that switches paging off; 6 would prompt at
  // this counter.
  for (std::uint8_t page : {0, 5}) {
    user_record.page_length = page;
    output_state.line_counter = 500;
    EXPECT_FALSE(check_more());
  }
  // With 23 lines and a counter of 500 a prompt would be due, so the flag alone accounts for the
  // false.
  user_record.page_length = 23;
  call_info.no_paging = true;
  output_state.line_counter = 500;
  EXPECT_FALSE(check_more());
  EXPECT_EQ(take_sent(), "");
}

TEST_F(PagingTest, AnswerTranslatedThroughLtlxmore) {
  // The translation runs before ask_more takes the word, so ask_more sees NS and never the C that
  // was typed.
  write_file("LTLXMORE", "; the sysop's answers\r\n0 C NS\r\n");
  page_full();
  type("c\r");
  EXPECT_FALSE(check_more());
  EXPECT_EQ(output_state.line_counter, kLineCounterNonStop);
}

TEST_F(PagingTest, TwentyPromptsEndTheCall) {
  // Errors from before the prompt: more_prompt starts its own count at 0, so these three do not
  // shorten the twenty, and puts them back at the end.
  error_state.input_error_count = 3;
  page_full();
  std::string keys;
  // More answers than prompts, so that the error limit ends the loop and not a lack of keys.
  for (int i = 0; i < 30; ++i) keys += "?\r";
  type(keys);
  // An ended call takes the same way out of ask_more as a No.
  EXPECT_TRUE(check_more());
  EXPECT_TRUE(call_state.call_ended);
  std::string sent = take_sent();
  EXPECT_EQ(count_of(sent, kMore), 20);
  EXPECT_NE(sent.find("Excessive Input Errors!"), std::string::npos);
  EXPECT_EQ(error_state.input_error_count, 3);  // the caller's count before the prompt
}

TEST_F(PagingTest, TheInterruptedOutputGoesOnInItsColour) {
  output_state.graphics = true;
  Text<30> yellow = colour_yellow();
  page_full();
  type("\r");
  EXPECT_FALSE(check_more());
  EXPECT_EQ(output_state.current_colour, yellow);
  std::string sent = take_sent();
  // The colour has to be the very last thing sent, because the next line of the interrupted output
  // follows directly.
  EXPECT_EQ(sent.substr(sent.size() - yellow.size()), yellow.view());
}

TEST_F(PagingTest, TheCountFollowsACursorPlacedOnTheLocalScreen) {
  con_gotoxy(1, 5);
  sysop_screen.local_position = true;
  output_state.line_counter = 10;
  EXPECT_FALSE(check_more());
  // Cursor row 5 plus 1 replaces the 10, which lies inside the range that may be corrected.
  EXPECT_EQ(output_state.line_counter, 6);

  output_state.line_counter = 150;  // outside 2 to 99: left alone
  // Keeps 150 below the page length; with 23 the check would prompt instead of returning false.
  user_record.page_length = 200;
  EXPECT_FALSE(check_more());
  EXPECT_EQ(output_state.line_counter, 150);
}

TEST_F(PagingTest, PressEnterDropsTheStackedAnswers) {
  input_state.command_line = "A B";
  input_state.input_word = "X";
  output_state.line_counter = 7;
  type("Z\r");
  press_enter();
  // 28 is the line end's 2 bytes plus the 26 characters of the prompt.
  EXPECT_EQ(take_sent().substr(0, 28), "\r\nPress (Enter) to continue:");
  // The answer typed at the pause is the next prompt's.
  EXPECT_EQ(input_state.command_line.view(), "Z");
  EXPECT_EQ(output_state.line_counter, 1);
}

TEST_F(PagingTest, ForceMoreMakesTheNextCheckPrompt) {
  output_state.line_counter = 1;
  // Left set, the flag would let check_more replace the forced count with the cursor row plus 1,
  // and the prompt could fail to come.
  sysop_screen.local_position = true;
  force_more();
  EXPECT_FALSE(sysop_screen.local_position);
  EXPECT_EQ(output_state.line_counter, 24);
  type("\r");
  check_more();
  EXPECT_NE(take_sent().find(kMore), std::string::npos);
}

TEST_F(PagingTest, PauseAfterOutput) {
  struct Case {
    char expert;
    std::int16_t line_counter;
    bool no_paging;
    bool pauses;
  };
  // 2 and 999 are the ends of the range that pauses, 1 and 1000 their neighbours outside it. The
  // two rows with 5 would pause but for the expert setting or the paging flag.
  const Case cases[] = {
      {'N', 2, false, true},     {'N', 999, false, true}, {'N', 1, false, false},
      {'N', 1000, false, false}, {'Y', 5, false, false},  {'N', 5, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line_counter);
    fresh();
    caller_defaults();
    user_record.expert = c.expert;
    output_state.line_counter = c.line_counter;
    call_info.no_paging = c.no_paging;
    // Queued even where no pause is expected, so that a wrong pause gets its answer and shows up
    // in the comparison.
    type("\r");
    pause_after_output();
    EXPECT_EQ(take_sent().find("Press (Enter)") != std::string::npos, c.pauses);
    platform_screen_reset_for_test();  // drop the unread key
  }
}

TEST_F(PagingTest, PromptTranslatedErasesItsLineAndKeepsTheAnswer) {
  type("c;ns\r");
  prompt_translated("More:", "(Enter)=yes? ");
  // Prompt, space and hint take 19 columns and the typed answer 4; the 27 spaces cover all 23, and
  // the last return leaves the cursor at the start of the line.
  EXPECT_EQ(take_sent(), "More: (Enter)=yes? c;ns\r" + std::string(4 + 23, ' ') + "\r");
  EXPECT_EQ(input_state.command_line, "C");
  EXPECT_EQ(output_state.line_counter, 1);
}

}  // namespace

}  // namespace lintel
