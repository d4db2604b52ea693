/*
 * Checks what a caller receives when a display file is shown: which variant of the name is taken,
 * how lines, colour codes and macros come out, where paging stops the display, and how a help file
 * is walked. A typical test writes a small file into a scratch directory, sets the global call,
 * user and output state, queues keys, calls display_file and compares the bytes sent. Keys must be
 * queued before the call, because the display reads them while it runs. take_sent is called once
 * before a display to drop earlier output and again after it to fetch the result.
 */
#include "kit/console/display_files.h"

#include <string>
#include <vector>

#include "kit/board/call_state.h"
#include "kit/console/colours.h"
#include "kit/console/debug_capture.h"
#include "kit/console/display_test_fixture.h"
#include "kit/console/display_variants.h"
#include "kit/console/macros.h"
#include "kit/files/memory_blocks.h"
#include "kit/util/heap_text.h"

namespace lintel {

namespace {

using DisplayFileTest = DisplayFixture;

// -- the variant search ---------------------------------------------------------------

struct VariantCase {
  const char* name;
  bool graphics;
  const char* language;
  std::int16_t level;
  // The whole list in search order; a name that comes up for two suffixes is listed twice.
  std::vector<std::string> tried;
};

TEST_F(DisplayFileTest, VariantSearchOrder) {
  // At level 10 with graphics on, LTLMORE first gets the suffix G. LTLMOREG has more than 4
  // characters and its third, L, sorts above 9, so 010 replaces LTL and 010MOREG is tried before
  // LTLMOREG; the same pair follows without the suffix. With .FRE set there are four suffixes,
  // G.FRE, G, .FRE and none, hence eight names.
  const VariantCase cases[] = {
      {"LTLMORE", true, "", 10, {"010MOREG", "LTLMOREG", "010MORE", "LTLMORE"}},
      {"LTLMORE", false, "", 5, {"005MORE", "LTLMORE"}},
      {"LTLMORE",
       true,
       ".FRE",
       110,
       {"110MOREG.FRE", "LTLMOREG.FRE", "110MOREG", "LTLMOREG", "110MORE.FRE", "LTLMORE.FRE",
        "110MORE", "LTLMORE"}},
      // A digit, a blank or a sign as the third character: no security variant.
      {"AB1FILE", true, "", 20, {"AB1FILEG", "AB1FILE"}},
      {"AB-FILE", false, "", 20, {"AB-FILE"}},
      // A suffix after a three-letter extension is cut away again.
      {"STORY1.TXT", true, "", 20, {"020RY1.TXT", "STORY1.TXT", "020RY1.TXT", "STORY1.TXT"}},
      // Base names are cut to 8 characters; the security variant needs more than k of them.
      {"C:\\PCB\\GEN\\LONGERNAME",
       false,
       "",
       20,
       {"C:\\PCB\\GEN\\020GERNA", "C:\\PCB\\GEN\\LONGERNA"}},
      {"LTL", true, "", 20, {"LTLG", "LTL"}},
      {"LTLV", true, "", 20, {"020VG", "LTLVG", "020V", "LTLV"}},
      {"/srv/pcb/gen/LTLVIS", false, "", 20, {"/srv/pcb/gen/020VIS", "/srv/pcb/gen/LTLVIS"}},
  };
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.name);
    output_state.graphics = c.graphics;
    call_info.language = c.language;
    call_info.effective_security = c.level;
    DisplayVariants v = display_variants(c.name);
    std::vector<std::string> tried;
    // Only the first count entries are filled, so the rest of the fixed array is left out of the
    // comparison.
    for (std::size_t i = 0; i < v.count; ++i) tried.push_back(v.names[i].str());
    EXPECT_EQ(tried, c.tried);
  }
}

TEST_F(DisplayFileTest, TheBestVariantThatExistsIsChosen) {
  write_file("LTLVIS", "plain");
  write_file("LTLVISG", "ansi");
  output_state.graphics = true;
  EXPECT_EQ(choose_display_file("LTLVIS"), "LTLVISG");
  output_state.graphics = false;
  EXPECT_EQ(choose_display_file("LTLVIS"), "LTLVIS");

  write_file("LTLMORE", "everyone");
  write_file("020MORE", "level 20");
  call_info.effective_security = 20;
  EXPECT_EQ(choose_display_file("LTLMORE"), "020MORE");
  // A level matches exactly, not as a minimum: at level 10 the search asks for 010MORE, which was
  // not written, and falls through to LTLMORE.
  call_info.effective_security = 10;
  EXPECT_EQ(choose_display_file("LTLMORE"), "LTLMORE");
  EXPECT_EQ(choose_display_file("NOSUCH"), "");
}

// -- line handling --------------------------------------------------------------------

TEST_F(DisplayFileTest, LinesAsShown) {
  struct Case {
    const char* name;
    std::string file;
    std::string shown;
  };
  // In the CR and LF case the lone CR is dropped and the bare LF ends a line, which is sent as CR
  // LF: a, CR, b, LF becomes ab, CR, LF. An incomplete code such as @X1 is sent as ordinary text.
  const Case cases[] = {
      {"line ends", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"last line without a line end", "one\r\ntwo", "one\r\ntwo"},
      {"lone CR and LF-only lines", "a\rb\nc\r\n", "ab\r\nc\r\n"},
      {"end-of-file mark", "shown\r\n\x1anot shown\r\n", "shown\r\n"},
      {"NULs and escape sequences pass", std::string("\0\x1b[2J\xff", 5),
       std::string("\0\x1b[2J\xff", 5)},
      {"unterminated colour code", "$NOMACS$\r\nab@X1", "\r\nab@X1"},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("STORY7", c.file);
    // Drops what was sent before, so that the comparison sees this one display.
    take_sent();
    display_file("STORY7");
    EXPECT_EQ(take_sent(), c.shown);
  }
}

TEST_F(DisplayFileTest, ColourCodesAreConvertedAlsoWithMacrosOff) {
  output_state.graphics = true;
  // The expected sequence comes from attribute_colour under the same graphics setting, so the test
  // does not depend on its exact bytes. Graphics must be on before this call.
  std::string white_on_blue = attribute_colour("@X1F").str();
  write_file("COLOURS", "@X1FHello\r\n$NOMACS$\r\n@X1FAgain\r\n");
  take_sent();
  display_file("COLOURS");
  std::string sent = take_sent();
  EXPECT_NE(sent.find(white_on_blue + "Hello"), std::string::npos);
  EXPECT_NE(sent.find(white_on_blue + "Again"), std::string::npos);
  EXPECT_EQ(sent.find("@X"), std::string::npos);
}

// One token serves as both off and on switch, so the middle @USER@ is shown as written and the
// outer two are expanded.
TEST_F(DisplayFileTest, NomacsSwitchesMacrosOffAndOnAgain) {
  call_info.caller_name = "JOHN SMITH";
  write_file("MACROS", "@USER@\r\n$NOMACS$\r\n@USER@\r\n$NOMACS$\r\n@USER@\r\n");
  take_sent();
  display_file("MACROS");
  // The $NOMACS$ lines are not shown, but their line ends are.
  EXPECT_EQ(take_sent(), "JOHN SMITH\r\n\r\n@USER@\r\n\r\nJOHN SMITH\r\n");
}

TEST_F(DisplayFileTest, ACallersFileHasNoControlBytesNoHostPathsAndNoHelpMode) {
  output_state.graphics = true;
  call_info.start_directory = "/srv/doors";
  std::string blue = attribute_colour("@X1F").str();
  // Only the control bytes go, not the text after them: ESC [2J leaves [2J on the screen as
  // harmless characters. $PLAY$ expands to nothing in caller text, hence the empty brackets. The
  // last line is longer than the 201 bytes shown at a time, and its 201 and 99 letters must still
  // arrive with nothing between them.
  write_file("STORY7",
             "$HELPFILE$\r\nA\x1b[2J\x1b[Htale\x07\b!\r\n~~\r\n~\r\n:EDIT\r\n"
             "@X1Fin blue [$PLAY$]\r\n" +
                 std::string(300, 'L') + "\x1b[m\r\n");
  take_sent();
  type("\r\r\r");  // what a help loop would wait for
  display_file("STORY7", DisplayMode::normal, TextSource::caller);
  std::string sent = take_sent();
  // Every line is shown as written, less its control bytes; the colours come from codes.
  EXPECT_NE(sent.find("$HELPFILE$\r\nA[2J[Htale!\r\n~~\r\n~\r\n:EDIT\r\n" + blue +
                      "in blue []\r\n" + std::string(201, 'L') + std::string(99, 'L') + "[m\r\n"),
            std::string::npos)
      << sent;
  // Colour sequences begin with ESC [0, so equal counts mean that no other escape byte got
  // through.
  EXPECT_EQ(count_of(sent, "\x1b"), count_of(sent, "\x1b[0")) << "only colours: " << sent;
  EXPECT_EQ(sent.find("Topic:"), std::string::npos);
  EXPECT_EQ(sent.find("Press (Enter)"), std::string::npos);
  // Had the display waited for more keys than were queued, the keyboard time-out would have ended
  // the call.
  EXPECT_FALSE(call_state.call_ended);

  // The sysop's own files keep their sequences and show the start directory.
  write_file("LTLINFO", "\x1b[1;1H@X1FStarted in $PLAY$\r\n");
  display_file("LTLINFO");
  EXPECT_NE(take_sent().find("\x1b[1;1H" + blue + "Started in /srv/doors\r\n"), std::string::npos);
}

TEST_F(DisplayFileTest, PlainModeBlanksALeadingSemicolonAndAlwaysExpands) {
  call_info.caller_name = "JOHN SMITH";
  write_file("LOGOFF", ";Goodbye @USER@\r\nlast");
  take_sent();
  display_file("LOGOFF", DisplayMode::plain);
  EXPECT_EQ(take_sent(), " Goodbye JOHN SMITH\r\nlast");
}

// Kept outside the test because record_pieces is a plain function with no object to store them in;
// clear it before each use.
std::vector<std::string> pieces;
bool record_pieces(std::string_view bytes) {
  // Stores a copy of the bytes, since the view need not stay valid after the call.
  pieces.emplace_back(bytes);
  return true;
}

TEST_F(DisplayFileTest, LongLinesAreShownInPiecesWithMoreChecksBetween) {
  std::string long_line(450, 'x');
  write_file("LONG", long_line);
  pieces.clear();
  set_debug_capture_tap(record_pieces);
  display_file("LONG");
  std::vector<std::size_t> sizes;
  for (const std::string& p : pieces) {
    // Other output, such as line ends or colours, may pass through the tap too, so only pieces of
    // the long line are measured.
    if (p.find('x') != std::string::npos) sizes.push_back(p.size());
  }
  // 450 bytes make two pieces of 201 and a rest of 48.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{201, 201, 48}));

  // The check before a piece prompts when the page is full; No ends the display there.
  set_debug_capture_tap(&capture);
  // Six short lines fill this page, so the prompt falls due just before the first piece of the
  // long line.
  user_record.page_length = 6;
  write_file("LONG", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n" + long_line + "\r\n");
  output_state.line_counter = 1;
  type("N\r");
  take_sent();
  display_file("LONG");
  std::string sent = take_sent();
  EXPECT_NE(sent.find("6\r\n"), std::string::npos);
  EXPECT_NE(sent.find("More:"), std::string::npos);
  EXPECT_EQ(sent.find('x'), std::string::npos);
}

TEST_F(DisplayFileTest, AFileLargerThanASmallBufferIsShownWhole) {
  platform_dos_memory_reset(64);  // a buffer of 16 bytes
  std::string file;
  // Ten lines of 8 bytes and thirty of 9 make 350 bytes, so a 16-byte buffer must be filled at
  // least 22 times, and lines and line ends get split between fillings.
  for (int i = 0; i < 40; ++i) file += "line " + std::to_string(i) + "\r\n";
  write_file("MANY", file);
  // Forty lines exceed the page length of 23; without this a More prompt would wait for a key and
  // spoil the exact comparison.
  call_info.no_paging = true;
  take_sent();
  display_file("MANY");
  EXPECT_EQ(take_sent(), file);
  EXPECT_EQ(largest_free_block(), 64u);  // the buffer was given back
}

// A large buffer lets whole blocks of 16 plain bytes be taken at once; one of 15 bytes never
// does. The caller and the local screen must get the same from both, wherever the bytes that
// end a run fall.
TEST_F(DisplayFileTest, StopBytesAnywhereShowAsWithABufferTooSmallForBlocks) {
  output_state.graphics = true;
  // In the second file 199 bytes stand before @X1F, so the code lies across the 201-byte limit of
  // a piece. The third has text after the end-of-file mark.
  std::vector<std::string> files = {
      "Line 00001 of the long story, sent to a caller non-stop.\r\n"
      "Line 00002 of the long story, sent to a caller non-stop.\r\n",
      std::string(450, 'p') + "\r\n" + std::string(199, 'q') + "@X1F" + std::string(40, 'r'),
      "tabs\tin\tthe\ttext" + std::string(40, 's') + "\r\n\x1a" + std::string(40, 'n'),
  };
  for (const char* stop :
       {"\r\n", "\n", "\r", "\x1a", "@X1E", "@X", "\x1b[2J", "\x07", "\t", "$RED$", "$"}) {
    // Offsets on both sides of the 16-byte block edges, such as 15, 16 and 17, with others inside
    // a block and at 8-byte steps.
    for (std::size_t at : {0, 1, 7, 8, 9, 15, 16, 17, 24, 25, 31, 32, 33, 48, 63, 64}) {
      std::string line(80, 'a' + static_cast<char>(at % 26));
      line.insert(at, stop);
      // The stop occurs twice, once in a line with a line end and once in the last line, which has
      // none.
      files.push_back(line + "\r\n" + line);
      files.push_back("$NOMACS$\r\n" + line);  // colour codes are still converted
    }
  }
  for (TextSource source : {TextSource::sysop, TextSource::caller}) {
    for (const std::string& file : files) {
      SCOPED_TRACE(testing::PrintToString(file));
      // Shows the file once with the given amount of DOS memory and returns the caller's bytes and
      // the local screen's. The settings are made after fresh, so that both runs begin in the same
      // state; 0 selects the run with the large buffer.
      auto shown = [&](std::size_t arena) {
        fresh();
        output_state.graphics = true;
        call_info.no_paging = true;
        platform_dos_memory_reset(arena);
        write_file("STORY7", file);
        display_file("STORY7", DisplayMode::normal, source);
        return std::make_pair(take_sent(), local_bytes());
      };
      auto blocks = shown(0);
      auto small = shown(60);  // a buffer of 15 bytes
      EXPECT_EQ(blocks.first, small.first);
      EXPECT_EQ(blocks.second, small.second);
    }
  }
}

// A display file's line gets what expand_macros makes of it, wherever its tokens fall among
// the plain bytes the display takes in blocks.
TEST_F(DisplayFileTest, LinesAreExpandedAsTheMacrosThemselvesExpandThem) {
  std::vector<std::string> lines = {"", "no tokens at all", "$", "@", "$$", "@@", "a $ b @ c"};
  for (const char* token : {"$RED$", "@USER@", "$$RED$", "@@USER@", "@X1F", "$NAME$"}) {
    // Offset 100 equals the length of the line, so there the token is appended and ends the line.
    for (std::size_t at : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 95, 100}) {
      std::string line(100, 'a' + static_cast<char>(at % 26));
      line.insert(at, token);
      lines.push_back(line);
    }
  }
  for (TextSource source : {TextSource::sysop, TextSource::caller}) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      // Used before both runs, because colours and counters left by the first would change what
      // the second sends.
      auto start = [] {
        fresh();
        output_state.graphics = true;
        call_info.no_paging = true;
        call_info.caller_name = "JOHN SMITH";
      };
      start();
      // The line is written twice so that the second copy starts from the colour the first one
      // left behind.
      write_file("STORY7", line + "\r\n" + line + "\r\n");
      display_file("STORY7", DisplayMode::normal, source);
      auto shown = std::make_pair(take_sent(), local_bytes());

      start();
      // The outputs are compared whole, and the display is expected to set the default colour
      // before its first line, so the reference run does it by hand.
      colour_default();
      for (int i = 0; i < 2; ++i) {
        // Built anew for each line, since expand_macros changes its text in place. The longest
        // line has 107 characters, which fits both this text and a single piece of the display.
        Text<255> t(line);
        expand_macros(t, source);
        send_text(t);
        newline();
      }
      EXPECT_EQ(shown.first, take_sent());
      EXPECT_EQ(shown.second, local_bytes());
    }
  }
}

TEST_F(DisplayFileTest, NoMemoryForTheBuffer) {
  platform_dos_memory_reset(4096);
  DosBlock all = nullptr;
  // Takes the whole arena, so that the request for the display buffer finds nothing free.
  dos_getmem(all, 4096);
  // The file has to exist: for a missing one the display returns without any message.
  write_file("HELLO", "hello\r\n");
  take_sent();
  display_file("HELLO");
  std::string sent = take_sent();
  EXPECT_NE(sent.find("Can't allocate DISPLAY_FILE buffer!"), std::string::npos);
  EXPECT_EQ(sent.find("hello"), std::string::npos);
  free_dos_block(all);
}

TEST_F(DisplayFileTest, AMissingFileShowsNothingAndKeepsThePendingAnswer) {
  // Stands for input still waiting to be read; a display that finds no file must leave it for
  // whoever reads next.
  input_state.command_line = "R 3";
  display_file("NOSUCH");
  display_file("");
  EXPECT_EQ(take_sent(), "");
  EXPECT_EQ(input_state.command_line.view(), "R 3");
}

TEST_F(DisplayFileTest, APendingMorePromptIsAskedFirst) {
  write_file("HELLO", "hello\r\n");
  // One past the page length of 23, so the check made before the first line already prompts, and N
  // ends the display with nothing shown.
  output_state.line_counter = 24;
  type("N\r");
  display_file("HELLO");
  std::string sent = take_sent();
  EXPECT_NE(sent.find("More:"), std::string::npos);
  EXPECT_EQ(sent.find("hello"), std::string::npos);
}

TEST_F(DisplayFileTest, ThousandsOfTokensAndAnyBytesNeverOverrun) {
  std::string file;
  // 16 bytes, 3000 times, give 48,000 bytes without a line end, far more than one piece can hold.
  for (int i = 0; i < 3000; ++i) file += "@USER@$NOMACS$@X";
  // Byte 26 is the end-of-file mark and would stop the reading here, so a z takes its place.
  for (int c = 0; c < 256; ++c) file += static_cast<char>(c == 26 ? 'z' : c);
  file += "@X";
  write_file("TOKENS", file);
  call_info.no_paging = true;
  take_sent();
  display_file("TOKENS");
  std::string sent = take_sent();
  EXPECT_NE(sent.find('z'), std::string::npos);  // read to the last line
}

// -- help files -----------------------------------------------------------------------

const char kHelpFile[] =
    "Intro text\r\n"
    "~\r\n"
    ":EDIT\r\n"
    "How to edit\r\n"
    "~\r\n"
    ":EDIT INSERT\r\n"
    "Insert help\r\n"
    "~~\r\n";

// Positions of each text in order; npos for one that is missing or out of order.
std::vector<std::size_t> in_order(const std::string& s, const std::vector<std::string>& texts) {
  std::vector<std::size_t> at;
  // The search goes on behind the last text found: B then A in the string AB gives 1 and npos. A
  // missing text leaves the start where it was, so later ones are still judged.
  std::size_t from = 0;
  for (const std::string& t : texts) {
    std::size_t p = s.find(t, from);
    at.push_back(p);
    if (p != std::string::npos) from = p + t.size();
  }
  return at;
}

void expect_in_order(const std::string& s, const std::vector<std::string>& texts) {
  std::vector<std::size_t> at = in_order(s, texts);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Does not stop at the first failure, so every text out of place is reported.
    EXPECT_NE(at[i], std::string::npos) << "missing or out of order: " << texts[i] << "\n" << s;
  }
}

TEST_F(DisplayFileTest, HelpStartsAtTheTopicOfTheCommandLineAndWalksSubtopics) {
  write_file("LTLHELP", kHelpFile);
  input_state.command_line = "EDIT";
  // The command line answers the first topic question. The keys then choose the subtopic EDIT
  // INSERT, pass the pause that ~~ makes, and give an empty topic at the prompt after the
  // introduction, which ends the help.
  type("insert\r\r\r");
  display_file("LTLHELP", DisplayMode::help);
  std::string sent = take_sent();
  expect_in_order(sent, {"How to edit", "[EDIT] Subtopic: (Enter)=none? ", "Insert help",
                         "Press (Enter) to continue:", "Intro text", "Topic: (Enter)=none? "});
  EXPECT_LT(sent.find("How to edit"), sent.find("Intro text"));
  EXPECT_EQ(count_of(sent, "Subtopic:"), 1);
  // The search is case-sensitive, so the small t in Subtopic: is not counted here.
  EXPECT_EQ(count_of(sent, "Topic:"), 1);
  EXPECT_FALSE(call_state.call_ended);
}

TEST_F(DisplayFileTest, AnUnknownTopicShowsTheIntroductionAgain) {
  write_file("LTLHELP", kHelpFile);
  input_state.command_line = "NOSUCH";
  // One Enter is enough: the failed search goes back to the introduction without a pause, and the
  // empty answer at its prompt ends the help.
  type("\r");
  display_file("LTLHELP", DisplayMode::help);
  std::string sent = take_sent();
  expect_in_order(sent, {"Sorry, help topic not available.\r\n", "Intro text", "Topic:"});
  EXPECT_EQ(sent.find("How to edit"), std::string::npos);
}

TEST_F(DisplayFileTest, AnEmptyTopicEndsTheHelp) {
  write_file("LTLHELP", kHelpFile);
  type("\r");
  display_file("LTLHELP", DisplayMode::help);
  std::string sent = take_sent();
  expect_in_order(sent, {"Intro text", "Topic:"});
  EXPECT_EQ(sent.find("How to edit"), std::string::npos);
  EXPECT_EQ(count_of(sent, "Topic:"), 1);
}

TEST_F(DisplayFileTest, ATopicChosenAtThePromptIsSearchedFromTheStart) {
  write_file("LTLHELP", kHelpFile);
  // The first answer is matched to :EDIT whatever its case; the second, empty one at the subtopic
  // prompt ends the help without a return to the introduction.
  type("edit\r\r");
  display_file("LTLHELP", DisplayMode::help);
  std::string sent = take_sent();
  expect_in_order(sent, {"Intro text", "Topic:", "How to edit", "[EDIT] Subtopic:"});
  EXPECT_EQ(count_of(sent, "Intro text"), 1);
}

TEST_F(DisplayFileTest, HelpfileTurnsANormalFileIntoAHelpFile) {
  write_file("LTLENTR", "$HELPFILE$\r\nCommands\r\n~\r\n:S\r\nSave help\r\n");
  // Save help is the last line and no ~ follows, so the file's end finishes the display and no
  // further key is needed.
  type("s\r");
  display_file("LTLENTR");
  std::string sent = take_sent();
  expect_in_order(sent, {"Commands", "Topic:", "Save help"});
}

TEST_F(DisplayFileTest, AHelpFileEndsWhenTheCallEndsAtItsPrompts) {
  // Prompts at the very end of the file, where no More check follows; nobody types, so
  // the keyboard time-out ends the call during the first one.
  const struct {
    const char* file;
    const char* prompt;
  } cases[] = {{"~~", "Press (Enter)"}, {"~", "Topic:"}, {"Intro\r\n~", "Topic:"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fresh();
    // Sets the keyboard time-out again after fresh; without one the prompt would wait for ever.
    caller_defaults();
    write_file("LTLLOOP", c.file);
    display_file("LTLLOOP", DisplayMode::help);
    EXPECT_TRUE(call_state.call_ended);
    // Exactly one prompt: a loop that ignored the ended call would ask again.
    EXPECT_EQ(count_of(take_sent(), c.prompt), 1);
  }
}

}  // namespace

}  // namespace lintel
