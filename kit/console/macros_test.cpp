/*
 * Runs whole texts through expand_macros and compares the text that comes back and, for the action
 * tokens, what they leave in output_state or send through the capture tap. The fixture resets the
 * kit, fixes the clock and fills records that the tokens read, so an expected string follows from
 * SetUp plus the lines a test adds itself. Graphics, the slots and the sysop's name stay as the
 * reset leaves them until a test sets them. Expansion runs either as the sysop's text or as caller
 * text, where some tokens have another value.
 */
#include "kit/console/macros.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kit/board/call_info.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"
#include "kit/board/pcboard_users.h"
#include "kit/console/debug_capture.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/util/heap_text.h"
#include "platform/time/clock.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace {

constexpr std::string_view kEsc = "\x1b";

std::string esc(std::string_view rest) {
  return std::string(kEsc) + std::string(rest);
}

std::string repeat(std::string_view s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

std::string expanded(std::string_view s) {
  Text<255> t(s);
  expand_macros(t);
  return t.str();
}

// Everything send_text emits, through the debug capture hook.
std::string sent;
// The bytes gather in one string across calls, so it must be cleared before a test or a loop pass
// that compares it.
bool capture(std::string_view bytes) {
  sent += bytes;
  return true;
}

struct Case {
  std::string input;
  std::string expected;
};

class MacrosTest : public ::testing::Test {
 protected:
  // The reset has to come first, since it would wipe the values set below. Some of these show how
  // a number is printed: 1234 minutes need a comma, and 40000 downloads would read as -25536 in a
  // signed 16-bit count.
  void SetUp() override {
    reset_whole_kit_for_test();
    platform_clock_set_fake(1991, 4, 1, 10, 45, 30);
    sent.clear();

    call_info.caller_name = "JOHN SMITH";
    call_info.first_name = "JOHN";
    call_info.system_directory = "C:\\PCB";
    call_info.start_directory = "C:\\DOORS";
    call_info.effective_security = 110;

    PcboardSysBlock& sys = pcboard_sys.block;
    sys.connect_speed.set("2400");
    sys.port_speed.set("19200");
    sys.minutes_left.set_int16(45);
    sys.minutes_allowed.set_int16(1234);
    sys.logon_minutes.set_int16(10 * 60);  // 10:00, so 45 minutes used
    sys.download_allowance.set_int16(2048);

    user_record.city.set("SPRINGFIELD");
    user_record.business_phone.set("555-1234");
    user_record.home_phone.set("555-9876");
    user_record.expiration_date.set("911231");
    user_record.last_call_date.set("910331");
    user_record.last_call_time.set("9:05");
    user_record.calls.set(1500);
    user_record.uploads.set(7);
    user_record.downloads.set(40000);
    user_record.page_length = 23;
    user_record.conference_shown = 3;
    user_record.scratch_number = 7;
    user_record.total_downloaded.bytes[7] = 149;  // 2^20 bytes: 1024k
    user_record.total_uploaded.bytes[6] = 0x40;   // 1.5 x 2^21 bytes: 3072k
    user_record.total_uploaded.bytes[7] = 150;

    board_config.event_time = "02:00";
  }
  // Runs after a failed test too, so neither the tap nor the fixed clock reaches the next test.
  void TearDown() override {
    set_debug_capture_tap(nullptr);
    platform_clock_use_host();
    reset_whole_kit_for_test();
  }

  // The cases of one call share the kit's state, so what an action token changes in one case is
  // still there in the next. The input is printed because all failures report the same source
  // line.
  void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(expanded(c.input), c.expected) << "input: " << c.input;
  }
};

// Names match letter for letter, so lower case, unknown names and a missing closing sign find no
// token. $DISP- is found, but its rewrite leaves it in place. The explicit length 9 keeps the
// bytes after the NUL in the string.
TEST_F(MacrosTest, TextsWithoutTokensStayAsTheyAre) {
  expect_cases({
      {"", ""},
      {"plain text", "plain text"},
      {std::string("nul\0bytes", 9), std::string("nul\0bytes", 9)},
      {"$FOO$ @BAR@ $yellow$ @user@ $ @", "$FOO$ @BAR@ $yellow$ @user@ $ @"},
      {"$RED", "$RED"},
      {"$DISP-LTLMORE", "$DISP-LTLMORE"},
  });
}

TEST_F(MacrosTest, NamedColoursFollowTheGraphicsFlag) {
  output_state.graphics = true;
  expect_cases({
      {"$YELLOW$More:", esc("[0;1;33m") + "More:"},
      {std::string("a\0$RED$\0", 8),
       std::string("a\0", 2) + esc("[0;1;31m") + std::string(1, '\0')},
      {"$RED$$GREEN$$BLUE$$MAGENTA$$CYAN$$WHITE$$GRAY$$DEFAULT$",
       esc("[0;1;31m") + esc("[0;1;32m") + esc("[0;1;34m") + esc("[0;1;35m") + esc("[0;1;36m") +
           esc("[0;1;37m") + esc("[0m") + esc("[0m")},
  });
  // The last colour expanded ($DEFAULT$, token 60) is the current colour.
  EXPECT_EQ(output_state.current_colour, esc("[0m"));

  // With graphics off a colour token still has a value, an empty one, so it is removed rather than
  // left in the text.
  output_state.graphics = false;
  expect_cases({
      {"$YELLOW$More:", "More:"},
      {"$RED$$GREEN$$BLUE$$MAGENTA$$CYAN$$WHITE$$GRAY$$DEFAULT$", ""},
      // The screen sequences go out whatever the flag says.
      {"$CLREOL$x", esc("[K") + "x"},
  });
}

TEST_F(MacrosTest, AttributeCodes) {
  output_state.graphics = true;
  // In @X8E the 8 is the blink bit over a black background and E is bright yellow, hence 1;33;5.
  // In the last case the first "@X" found starts at the second "@": dropping "@X1G" leaves "@X07",
  // which the next pass turns into a colour.
  expect_cases({
      {"@X1FHello@X07", esc("[0;1;44m") + "Hello" + esc("[0m")},
      {"@X8E!", esc("[0;1;33;5m") + "!"},
      {"@X1F@X1F@X1F", repeat(esc("[0;1;44m"), 3)},
      // Invalid digits and codes cut short by the end of the text vanish without a colour.
      {"A@XZZB", "AB"},
      {"A@Xa1B", "AB"},
      {"end@X", "end"},
      {"end@X1", "end"},
      // Removing a code can join an "@" and an "X" into a new code.
      {"@@X1GX07", esc("[0m")},
  });
  output_state.graphics = false;
  expect_cases({{"@X1FHello@X07", "Hello"}});
}

TEST_F(MacrosTest, CallerAndBoardFacts) {
  savestr(board_config.sysop_name, "Bob Sysop   ");
  savestr(board_config.node_number, "3 ");
  savestr(board_config.board_name, "The Loom BBS");
  // Board texts lose their trailing blanks, while the last call's time is shown raw, so the blank
  // that fills its five bytes stays. $@$ puts its own "@" before the path. The call count is a
  // fixed -1 here, and the bytes used today are zero, so the bytes left equal the limit.
  expect_cases({
      {"@USER@ has @TIMELEFT@ left", "JOHN SMITH has 45 left"},
      {"$NAME$/$FIRST$/@FIRST@", "JOHN SMITH/JOHN/JOHN"},
      {"$C$ $B$ @BPS@ $N$", "2400 19200 2400 0"},
      {"$R$ $@$", "\\$DOOR.RES @C:\\PCB\\$DOOR.NAM"},
      {"$SCRATCH$ $MAIL$", "7.ZIP 7.ZIP"},
      {"[$SYSOP$] [$NODE$] [@BOARDNAME@]", "[Bob Sysop] [3] [The Loom BBS]"},
      {"$CONF$ $CONFNUM$ @SECURITY@", "3 0 110"},
      {"$TIME$ @TIMELIMIT@ @TIMEUSED@", "45 1,234 45"},
      {"@BYTELIMIT@ @BYTESLEFT@", "2,048k 2,048k"},
      {"@CITY@|@DATAPHONE@|@HOMEPHONE@", "SPRINGFIELD|555-1234|555-9876"},
      {"@DAYBYTES@ @DLBYTES@ @UPBYTES@", "0k 1,024k 3,072k"},
      {"@DLFILES@ @UPFILES@ @NUMTIMESON@", "40,000 7 1,500"},
      {"@EXPDATE@ @LASTDATEON@ [@LASTTIMEON@]", "12-31-91 03-31-91 [9:05 ]"},
      {"[@INCONF@] @NUMCALLS@ $LASTMSGNO$ $MSGCOUNT$", "[] -1 0 0"},
      {"@SYSDATE@ @SYSTIME@ @EVENT@", "04-01-91 10:45 02:00"},
      {"$YES$/$NO$ $PLAY$", "YES/NO C:\\DOORS"},
  });
}

TEST_F(MacrosTest, DownloadLimits) {
  // 32767 stands for no limit and is tested before any kilobytes are worked out, so both tokens
  // give the word without a "k".
  pcboard_sys.block.download_allowance.set_int16(32767);
  EXPECT_EQ(expanded("@BYTELIMIT@ @BYTESLEFT@"), "Unlimited Unlimited");
  pcboard_sys.block.download_allowance.set_int16(100);
  user_record.extra_download_k.set(924);
  // The extra kilobytes count only towards what is left: 100 + 924 = 1024, while the limit itself
  // stays 100.
  EXPECT_EQ(expanded("@BYTELIMIT@ @BYTESLEFT@"), "100k 1,024k");
}

// After the reset these board texts are null, which gives no value at all, so apply() replaces
// nothing.
TEST_F(MacrosTest, MissingBoardValuesLeaveTheirTokens) {
  expect_cases({
      {"$SYSOP$", "$SYSOP$"},
      {"Node $NODE$ of @BOARDNAME@", "Node $NODE$ of @BOARDNAME@"},
  });
  // A held text that is empty is a value all the same.
  savestr(board_config.sysop_name, "");
  EXPECT_EQ(expanded("[$SYSOP$]"), "[]");
}

TEST_F(MacrosTest, TokensInsideValuesAreExpandedByTheRestart) {
  output_state.graphics = true;
  savestr(board_config.sysop_name, "$RED$Bob@X07");
  // $SYSOP$ is token 16, and its value brings in $RED$ (52) and @X (68). Both are found in the
  // changed text and expanded, each find starting the scan again.
  EXPECT_EQ(expanded("Sysop: $SYSOP$!"), "Sysop: " + esc("[0;1;31m") + "Bob" + esc("[0m") + "!");
}

TEST_F(MacrosTest, ParameterSlots) {
  macro_slots.slot2 = "two";
  macro_slots.slot3 = "XYZ";
  macro_slots.slot4 = "C:\\PCB\\USERS";
  macro_slots.slot5 = 1234;
  macro_slots.slot6 = 12589;
  macro_slots.slot7 = -1234567;
  // The text slots go in as they stand, while the number slots get thousands commas, and a minus
  // sign stays in front of the first group.
  expect_cases({
      {"($3$) not understood.  Type ", "(XYZ) not understood.  Type "},
      {"$2$ $4$", "two C:\\PCB\\USERS"},
      {"Minutes Used: $5W$", "Minutes Used: 1,234"},
      {"U=$6W$ P=$7L$", "U=12,589 P=-1,234,567"},
      {"$8S$", "0"},
  });
  // 1234.6 as an MBF single shows as the nearest whole number.
  macro_slots.slot8[0] = 0x33;
  macro_slots.slot8[1] = 0x53;
  macro_slots.slot8[2] = 0x1A;
  // The exponent byte is biased by 128: 139 scales the fraction 0.6028 by 2^11 = 2048, which gives
  // 1234.6.
  macro_slots.slot8[3] = 139;
  EXPECT_EQ(expanded("$8S$"), "1,235");

  // The largest unsigned word; read as signed it would show as -1.
  macro_slots.slot5 = 65535;
  EXPECT_EQ(expanded("$5W$"), "65,535");
}

TEST_F(MacrosTest, SlotTextsAreNotScanned) {
  output_state.graphics = true;
  macro_slots.slot3 = "@USER@ $RED$ @X1F";
  macro_slots.slot4 = "$3$";
  EXPECT_EQ(expanded("[$3$]"), "[@USER@ $RED$ @X1F]");
  // Slot 3 is filled, yet its token stays: the last pass writes slot 4's value to a separate
  // output and goes on behind the token in the source.
  EXPECT_EQ(expanded("[$4$]"), "[$3$]");
}

// One find replaces at most ten occurrences, and the restart then finds the rest: 12 take two
// rounds, 25 take three (10, 10 and 5).
TEST_F(MacrosTest, RestartsTakeOccurrencesBeyondTheFirstTen) {
  output_state.graphics = true;
  EXPECT_EQ(expanded(repeat("$RED$", 12)), repeat(esc("[0;1;31m"), 12));
  output_state.graphics = false;
  EXPECT_EQ(expanded(repeat("$YES$", 25)), repeat("YES", 25));
}

TEST_F(MacrosTest, ATokenThatStaysUsesUpTheRestarts) {
  // $SYSOP$ (no sysop name) is found on every pass and spends all 19 restarts before $RED$
  // is reached, which is then processed once: 10 of its 12 occurrences.
  EXPECT_EQ(expanded("$SYSOP$" + repeat("$RED$", 12)), "$SYSOP$$RED$$RED$");
  // Slot tokens come last and never restart, so thousands of them cost one pass each.
  macro_slots.slot2 = "x";
  // The eleventh $2$ finds its count at 10, gets no value and is copied out byte by byte, as are
  // the 49 after it.
  EXPECT_EQ(expanded(repeat("$2$", 60)), repeat("x", 10) + repeat("$2$", 50));
}

TEST_F(MacrosTest, MembershipTests) {
  // No digits read as conference 0, and the "$" after them is the one terminator taken. At the end
  // of the text there is none to take. In the long number n stops growing at 9999999, so it cannot
  // overflow and still lies beyond the highest conference.
  expect_cases({
      // Conference 0, the main board, holds every caller.
      {"$IFMEMBER-0$Text", "YESText"},
      {"$IFMEMBER-$Text", "YESText"},
      {"$IFMEMBER-0", "YES"},
      // Beyond the highest conference (0 here) the test stays as written.
      {"$IFMEMBER-12$Text", "$IFMEMBER-12$Text"},
      {"$IFMEMBER-99999999999999$x", "$IFMEMBER-99999999999999$x"},
  });
  call_info.highest_conference_number = 20;
  // "NO " is padded to the three characters of "YES", hence the blank before "Text". A test left
  // as written is stepped over, so the search goes on behind it instead of finding it again.
  expect_cases({
      {"$IFMEMBER-12$Text", "NO Text"},
      // Each test answers for its own conference.
      {"$IFMEMBER-0$A $IFMEMBER-5$B $IFMEMBER-21$C", "YESA NO B $IFMEMBER-21$C"},
  });
}

TEST_F(MacrosTest, ResultsAreCutAt255) {
  output_state.graphics = true;
  std::string tail = std::string(250, 'x');
  // The input is exactly 255 bytes. The colour is nine bytes in place of five, so only its first
  // five fit.
  EXPECT_EQ(expanded(tail + "$RED$"), (tail + esc("[0;1;31m")).substr(0, 255));

  macro_slots.slot3 = std::string(128, 'a');
  // The input is nine bytes long here: growth in the last pass is cut just like growth in the
  // scan.
  EXPECT_EQ(expanded("$3$$3$$3$"), std::string(255, 'a'));
}

TEST_F(MacrosTest, ATokenPushedAcrossTheEndIsCutAndStays) {
  // $SYSOP$ comes first in the scan and grows the text by three, which cuts the final $YES$
  // to "$Y": no token any more.
  savestr(board_config.sysop_name, "SYSOP NAME");
  std::string middle(243, 'x');
  // The input has 7 + 243 + 5 = 255 bytes. The name makes it 258, and the three lost bytes are the
  // "ES$" of $YES$.
  EXPECT_EQ(expanded("$SYSOP$" + middle + "$YES$"), "SYSOP NAME" + middle + "$Y");
  // The caller's fields go in from left to right: the one that no longer fits is cut.
  middle = std::string(240, 'x');
  // The first name and the middle take 10 + 240 = 250 bytes, which leaves five for the second
  // name.
  EXPECT_EQ(expanded("$NAME$" + middle + "@USER@"), "JOHN SMITH" + middle + "JOHN ");
}

// The counter keeps what the previous token left: 1 after @CLS@, then the non-stop value, which
// @MORE@ in turn overwrites.
TEST_F(MacrosTest, ScreenActions) {
  output_state.line_counter = 17;
  EXPECT_EQ(expanded("@CLS@Hi"), esc("[2J") + "\fHi");
  EXPECT_EQ(output_state.line_counter, 1);

  EXPECT_EQ(expanded("list$NONSTOP$"), "list");
  EXPECT_EQ(output_state.line_counter, kLineCounterNonStop);

  EXPECT_EQ(expanded("a@MORE@b"), "ab");
  EXPECT_EQ(output_state.line_counter, 24);  // page length + 1: the next check prompts
}

// An action runs once for each find, not for each occurrence. Its empty value removes the token,
// so the restart does not ring again.
TEST_F(MacrosTest, BeepRingsWhileTheTextIsExpanded) {
  set_debug_capture_tap(capture);
  EXPECT_EQ(expanded("Ding@BEEP@!"), "Ding!");
  EXPECT_EQ(sent, "\a");
}

TEST_F(MacrosTest, WaitPausesBeforeTheTextIsSent) {
  set_debug_capture_tap(capture);
  // The key is ready in advance, so the pause ends at once. It must be gone afterwards, which
  // shows that the pause took it.
  output_state.type_ahead = "\r";
  EXPECT_EQ(expanded("Hello @WAIT@"), "Hello ");
  EXPECT_NE(sent.find("Press (Enter) to continue:"), std::string::npos) << sent;
  EXPECT_TRUE(output_state.type_ahead.empty());
}

// Like expanded(), except that a token with a second value in the table gives that one.
std::string expanded_as_caller_text(std::string_view s) {
  Text<255> t(s);
  expand_macros(t, TextSource::caller);
  return t.str();
}

TEST_F(MacrosTest, CallerTextShowsNoHostPathsAndNoReportSlots) {
  output_state.graphics = true;
  macro_slots.slot2 = "two";
  macro_slots.slot3 = "/srv/pcb/STORIES.DAT";
  macro_slots.slot4 = "C:\\PCB\\USERS";
  macro_slots.slot5 = 1234;
  // Slots 2 to 4 turn empty in caller text, which leaves just the two blanks between them. Slot 5
  // and $R$ have no second value in the table, so they show the same in both columns.
  const struct {
    std::string text;
    std::string as_sysop_text;
    std::string as_caller_text;
  } cases[] = {
      {"[$@$] [$PLAY$]", "[@C:\\PCB\\$DOOR.NAM] [C:\\DOORS]", "[] []"},
      {"$2$ $3$ $4$", "two /srv/pcb/STORIES.DAT C:\\PCB\\USERS", "  "},
      // What callers of such boards write stays: colours, codes, facts about the reader.
      {"$RED$Hi @USER@@X1F!", esc("[0;1;31m") + "Hi JOHN SMITH" + esc("[0;1;44m") + "!",
       esc("[0;1;31m") + "Hi JOHN SMITH" + esc("[0;1;44m") + "!"},
      {"$5W$ @TIMELEFT@ $R$", "1,234 45 \\$DOOR.RES", "1,234 45 \\$DOOR.RES"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expanded(c.text), c.as_sysop_text) << c.text;
    EXPECT_EQ(expanded_as_caller_text(c.text), c.as_caller_text) << c.text;
  }
  // A value that brings a path token with it is expanded as caller text too.
  savestr(board_config.sysop_name, "Bob $PLAY$");
  // The source goes along with every token applied, so the $PLAY$ that came in with the sysop's
  // name gets its empty value as well.
  EXPECT_EQ(expanded_as_caller_text("$SYSOP$"), "Bob ");
}

TEST_F(MacrosTest, ActionsInCallerTextShowNothingAndDoNothing) {
  output_state.graphics = true;
  set_debug_capture_tap(capture);
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"A@CLS@B", "AB"},
      {"A$CLREOL$B", "AB"},
      {"A@BEEP@B", "AB"},
      {"A@WAIT@B", "AB"},
      {"A@MORE@B", "AB"},
      {"A$NONSTOP$B", "AB"},
      {"@CLS@$CLREOL$@BEEP@", ""},
      // Colours and the reader's name stay.
      {"$RED$@CLS@@FIRST@", esc("[0;1;31m") + "JOHN"},
  };
  for (const auto& c : cases) {
    // Set anew for each case. 5 is a count that none of the actions would leave: @CLS@ sets 1,
    // @MORE@ 24 and $NONSTOP$ a negative value.
    output_state.line_counter = 5;
    // A pause would take this key, so finding it still there shows that @WAIT@ did not run.
    output_state.type_ahead = "\r";
    sent.clear();
    EXPECT_EQ(expanded_as_caller_text(c.text), c.shown) << c.text;
    EXPECT_EQ(sent, "") << c.text;  // no bell, no prompt
    EXPECT_EQ(output_state.line_counter, 5) << c.text;
    EXPECT_EQ(output_state.type_ahead, "\r") << c.text;
  }
}

// The fields go in during the last pass, after the scan, and lose only their control bytes: of an
// escape sequence the "[2J" stays as plain text. In the split case the output reads "@" and then
// "USER@", which together spell a token, but finished output is not searched.
TEST_F(MacrosTest, CallerFieldsArePlainTextWhoseTokensAreNeverExpanded) {
  output_state.graphics = true;
  const struct {
    const char* name;
    std::string first_name;
    std::string city;
    std::string text;
    std::string shown;
  } cases[] = {
      {"escape bytes in the first name", "JO\x1b[2J\x1b[HHN", "X", "Hi @FIRST@ $FIRST$!",
       "Hi JO[2J[HHN JO[2J[HHN!"},
      {"a first name of path tokens", "$PLAY$ $@$", "X", "Goodbye, @FIRST@", "Goodbye, $PLAY$ $@$"},
      {"action tokens in the first name", "@CLS@@BEEP@@WAIT@", "X", "[@FIRST@]",
       "[@CLS@@BEEP@@WAIT@]"},
      {"a field naming another field", "@CITY@", "SPRINGFIELD", "@FIRST@ of @CITY@",
       "@CITY@ of SPRINGFIELD"},
      {"a colour in the city", "JOHN", "$RED$\x07Rome", "@CITY@", "$RED$Rome"},
      {"a token split around the field", "USER@", "X", "@@FIRST@", "@USER@"},
  };
  for (const auto& c : cases) {
    call_info.first_name = c.first_name;
    call_info.caller_name = c.first_name;
    user_record.city.set(c.city);
    EXPECT_EQ(expanded(c.text), c.shown) << c.name;
    // The caller's fields have no second value in the table, so both sources must give the same
    // text.
    EXPECT_EQ(expanded_as_caller_text(c.text), c.shown) << c.name;
  }
  call_info.caller_name = "\x1b[2J@SYSDATE@";
  user_record.business_phone.set("\x0c$PLAY$");
  user_record.home_phone.set("@X1F");
  EXPECT_EQ(expanded("@USER@|$NAME$|@DATAPHONE@|@HOMEPHONE@"),
            "[2J@SYSDATE@|[2J@SYSDATE@|$PLAY$|@X1F");
}

// The slots name each other in a ring: 2 holds $3$, 3 holds $4$ and 4 holds $2$. Each token of the
// input is filled once, so the ring is not followed.
TEST_F(MacrosTest, SlotTextsAreNeverExpanded) {
  macro_slots.slot2 = "$3$";
  macro_slots.slot3 = "@USER@ $4$";
  macro_slots.slot4 = "$2$";
  EXPECT_EQ(expanded("$2$|$3$|$4$"), "$3$|@USER@ $4$|$2$");
}

// A text stays as written only if a capture is open, the language field does not start with a
// blank and the text begins with a brace. The steps below change these one at a time; in "x{" the
// brace is no longer first.
TEST_F(MacrosTest, BracedTextsStayOnlyForACaptureWithALanguage) {
  EXPECT_EQ(expanded("{$YES$}"), "{YES}");
  pcboard_sys.block.language.set(".SP");
  EXPECT_EQ(expanded("{$YES$}"), "{YES}");
  set_debug_capture_tap(capture);
  EXPECT_EQ(expanded("{$YES$}"), "{$YES$}");
  EXPECT_EQ(expanded("x{$YES$}"), "x{YES}");
  pcboard_sys.block.language.set("");
  EXPECT_EQ(expanded("{$YES$}"), "{YES}");
}

TEST_F(MacrosTest, ResetClearsTheSlots) {
  macro_slots.slot3 = "word";
  macro_slots.slot7 = 5;
  reset_macro_slots();
  // An empty slot still has a value, so $3$ vanishes instead of staying in the text as an unset
  // $SYSOP$ does.
  EXPECT_EQ(expanded("[$3$] $7L$"), "[] 0");
}

}  // namespace

}  // namespace lintel
