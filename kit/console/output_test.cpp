/*
 * Checks byte for byte what the console output calls send to the caller, the local screen, the
 * printer and the caller log, together with the bookkeeping they leave in output_state. A test
 * sets the shared globals or types keys first, makes its calls, then compares take_sent(),
 * local_bytes() or a host file with the exact text expected. Because take_sent() hands over only
 * what was sent since it was last asked, some tests call it just to drop their setup output. The
 * two fixtures derived further down add a scratch directory for the printer's or the log's file.
 */
#include "kit/console/output.h"

#include <cstdlib>

#include "kit/board/pcboard_files.h"
#include "kit/console/colours.h"
#include "kit/console/console_test_fixture.h"
#include "kit/console/input.h"
#include "kit/util/heap_text.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/host_files_test_support.h"
#include "platform/dos/printer.h"

namespace lintel {

namespace {

using OutputTest = ConsoleFixture;

// The arguments are column then row, while the sequence puts the row first, so (61, 2) goes out as
// 2;61. None of the three calls looks at output_state.graphics.
TEST_F(OutputTest, CursorAndEraseSequencesGoOutWithoutGraphics) {
  position_cursor(61, 2);
  EXPECT_EQ(take_sent(), "\x1b[2;61f");
  clear_screen();
  clear_to_eol();
  EXPECT_EQ(take_sent(), "\x1b[2J\x1b[K");
}

// The line end goes out as one text starting with byte 13, which clears the copy;
// end_output_line() then stores the line feed alone. clear_line() later counts that byte too.
TEST_F(OutputTest, NewlineCountsTheLineAndLeavesTheLineFeedInTheCopy) {
  send_text("Prompt? ");
  EXPECT_EQ(output_state.current_line, "Prompt? ");
  newline();
  EXPECT_EQ(take_sent(), "Prompt? \r\n");
  EXPECT_EQ(output_state.current_line, "\n");
  EXPECT_EQ(output_state.line_counter, 1);
  send_line("x");
  EXPECT_EQ(output_state.line_counter, 2);
}

// From 990 the first 9 line ends reach 999 and the other 41 leave it there, because
// end_output_line() skips the increment at exactly kLineCounterStopped - 1.
TEST_F(OutputTest, ALongListingWithPagingOffNeverCountsItselfIntoTheStoppedRange) {
  output_state.line_counter = 990;
  for (int i = 0; i < 50; ++i) newline();
  EXPECT_EQ(output_state.line_counter, 999);
  output_state.line_counter = kLineCounterStopped;  // a No at the More prompt still counts on
  newline();
  EXPECT_EQ(output_state.line_counter, kLineCounterStopped + 1);
}

TEST_F(OutputTest, SpacesAndBeep) {
  spaces(0);
  EXPECT_EQ(take_sent(), "");
  spaces(3);
  beep();
  EXPECT_EQ(take_sent(), "   \x07");
}

// clear_line() has to read the size of the line copy before its first carriage return, since that
// return empties the copy. The closing colour reset adds no bytes while graphics is off.
TEST_F(OutputTest, ClearLineWithoutGraphicsBlanksPromptAndTypedText) {
  newline();
  send_text("12345678901234567890");  // a 20-character prompt
  take_sent();
  clear_line(10);
  // 10 typed characters plus the copy: the line feed and the prompt.
  EXPECT_EQ(take_sent(), "\r" + std::string(31, ' ') + "\r");
}

// The erase text starts with a carriage return, so it empties the copy and is not added to it. The
// colour reset is a send of its own afterwards and is therefore all the copy holds.
TEST_F(OutputTest, ClearLineWithGraphicsErasesToTheEnd) {
  output_state.graphics = true;
  send_text("Prompt");
  take_sent();
  clear_line(10);
  EXPECT_EQ(take_sent(), "\r\x1b[K\x1b[0m");
  EXPECT_EQ(output_state.current_line, "\x1b[0m");
}

TEST_F(OutputTest, ClearLineCountsBlanksIn8Bits) {
  send_text(std::string(250, 'x'));
  take_sent();
  clear_line(10);  // 260 blanks held in a byte are 4
  EXPECT_EQ(take_sent(), "\r    \r");
}

// deliver_text() sends to the caller before it strips the leading bell, and fills the copy and the
// local screen after. local_bytes() keeps growing, so the second check still begins with the first
// "Hi".
TEST_F(OutputTest, BellWithTheAlarmOffReachesTheCallerButNotTheLocalScreen) {
  pcboard_sys.block.caller_alarm.set(" 0");
  send_text("\x07Hi");
  EXPECT_EQ(take_sent(), "\x07Hi");
  EXPECT_EQ(local_bytes(), "Hi");
  EXPECT_EQ(output_state.current_line, "Hi");
  pcboard_sys.block.caller_alarm.set("-1");
  send_text("\x07!");
  EXPECT_EQ(local_bytes(), "Hi\x07!");
  EXPECT_EQ(output_state.current_line, "Hi\x07!");
}

// A text that begins with a carriage return only clears the copy: the "def" behind it is not
// recorded, and the next text starts from empty.
TEST_F(OutputTest, CarriageReturnEmptiesTheLineCopy) {
  send_text("abc");
  send_text("\rdef");
  EXPECT_EQ(output_state.current_line, "");
  send_text("gh");
  EXPECT_EQ(output_state.current_line, "gh");
}

// The hidden text never moves the local cursor, which is why "shown" lands at the start of row 1.
TEST_F(OutputTest, DisplayFieldOffKeepsTheLocalScreenBlank) {
  pcboard_sys.block.display.set(" 0");
  send_text("hidden");
  EXPECT_EQ(take_sent(), "hidden");
  EXPECT_EQ(platform_screen_row_text(1), std::string(80, ' '));
  pcboard_sys.block.display.set("-1");
  send_text("shown");
  EXPECT_EQ(platform_screen_row_text(1).substr(0, 5), "shown");
}

// Each send_text() polls for at most one key, so three keys need three sends.
TEST_F(OutputTest, LocalKeysTypedDuringOutputWaitInTheTypeAhead) {
  type(std::string("a\xE3") + "b");
  send_text("1");
  send_text("2");
  send_text("3");
  EXPECT_EQ(output_state.type_ahead, "ab");  // 227 never enters it
}

// An extended key is two bytes, 0 and a scan code. The sysop handler takes both in one poll; with
// sysop keys disabled they are stored as plain keys, one for each send.
TEST_F(OutputTest, ExtendedKeyGoesToTheSysopOnlyWhileSysopKeysAreEnabled) {
  type(std::string("\0\x3b", 2));
  send_text("x");
  send_text("y");
  EXPECT_EQ(output_state.type_ahead, "");  // the handler read the scan code
  output_state.sysop_keys_enabled = false;
  type(std::string("\0\x48", 2));
  send_text("x");
  send_text("y");
  EXPECT_EQ(output_state.type_ahead, std::string("\0\x48", 2));
}

// The cancel mark is checked before the keyboard, so a Ctrl-K read during one send shows its ^K
// only at the next. That mark sets the counter to 2000 and its own line end makes it 2001.
TEST_F(OutputTest, CtrlKCancelsOutputAndTheNextTextShowsWhereItStopped) {
  output_state.line_counter = 5;
  output_state.type_ahead = "zz";
  input_state.command_line = "R;3";
  type("\x0b");
  send_text("line one");
  EXPECT_EQ(output_state.line_counter, kLineCounterFlushed);
  EXPECT_EQ(output_state.type_ahead, "");
  EXPECT_EQ(input_state.command_line, "");
  take_sent();
  send_text("more");
  EXPECT_EQ(take_sent(), "^K\r\nmore");
  EXPECT_EQ(output_state.line_counter, 2001);
}

// send_line (and send_and_clear_line, which sends from the text itself) sends a text and its
// line end in one go where it can: what the caller, the local screen and the bookkeeping get
// must be what send_text and newline apart give them.
TEST_F(OutputTest, SendLineGivesWhatTheTextAndANewlineApartGive) {
  struct Case {
    std::string text;
    int cursor_column;  // where the cursor stands on the screen's last row beforehand
    std::int16_t line_counter;
    std::string keys;  // local keys typed beforehand
    bool alarm_off;
  };
  const std::string colours = "\x1b[0;1;33mYellow\x1b[0;36m cyan\x1b[5m";
  // The lengths sit around the limit of the joined send: 253 characters plus two for the line end
  // fill the 255 of a Text<255>, while 254 takes the separate path. At most one key is typed per
  // case, because the joined path polls the keyboard once where the two calls poll twice.
  const Case cases[] = {
      {"plain words", 1, 3, "", false},
      {"", 1, 3, "", false},
      {colours, 1, 3, "", false},
      {"tab\there\tand\tthere", 70, 3, "", false},
      {"carriage\rreturn and\nfeed inside", 1, 3, "", false},
      {"\rstarts with a return", 40, 3, "", false},
      {std::string(80, 'w'), 1, 3, "", false},   // fills the last row exactly
      {std::string(75, 'x'), 10, 3, "", false},  // wraps off the last row
      {std::string(253, 'y'), 1, 3, "", false},  // the longest that goes with its line end
      {std::string(254, 'z'), 1, 3, "", false},  // cut when sent apart
      {std::string(300, 'z'), 1, 3, "", false},
      {"\x07"
       "bell first",
       1, 3, "", true},
      {"\x07"
       "bell first",
       1, 3, "", false},
      {"bell \x07 inside", 1, 3, "", true},
      {"after a Ctrl-K", 1, kLineCounterFlushed, "", false},
      {"Ctrl-K typed", 1, 3, "\x0b", false},
      {"key typed", 1, 3, "q", false},
      {"at 999", 1, kLineCounterStopped - 1, "", false},
      {"non-stop", 1, kLineCounterNonStop, "", false},
  };
  struct Outcome {
    std::string sent, local, screen, current_line, type_ahead;
    std::int16_t line_counter;
  };
  // Takes a plain function pointer, so the senders passed in must be lambdas without captures or
  // ordinary functions.
  auto run = [](const Case& c, void (*send)(std::string_view)) {
    fresh();
    pcboard_sys.block.caller_alarm.set(c.alarm_off ? " 0" : "-1");
    // On the bottom row a wrap or a line feed scrolls the screen, so a difference in cursor
    // movement shows up in the dump.
    platform_screen_gotoxy(c.cursor_column, platform_screen_window_bounds().bottom);
    output_state.line_counter = c.line_counter;
    type(c.keys);
    send(c.text);
    return Outcome{sent(),
                   local_bytes(),
                   platform_screen_dump(),
                   std::string(output_state.current_line.view()),
                   std::string(output_state.type_ahead.view()),
                   output_state.line_counter};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The reference outcome: the text and its line end as two separate sends.
    Outcome apart = run(c, [](std::string_view s) {
      send_text(s);
      newline();
    });
    Outcome together = run(c, send_line);
    EXPECT_EQ(together.sent, apart.sent);
    EXPECT_EQ(together.local, apart.local);
    EXPECT_EQ(together.screen, apart.screen);
    EXPECT_EQ(together.current_line, apart.current_line);
    EXPECT_EQ(together.type_ahead, apart.type_ahead);
    EXPECT_EQ(together.line_counter, apart.line_counter);

    // Calls the in-place form directly, to check also that the owner's text is left empty on
    // whichever path the case takes.
    Outcome in_place = run(c, [](std::string_view s) {
      Text<255> t(s);
      send_and_clear_line(t);
      EXPECT_TRUE(t.empty());
    });
    EXPECT_EQ(in_place.sent, apart.sent);
    EXPECT_EQ(in_place.local, apart.local);
    EXPECT_EQ(in_place.screen, apart.screen);
    EXPECT_EQ(in_place.current_line, apart.current_line);
    EXPECT_EQ(in_place.type_ahead, apart.type_ahead);
    EXPECT_EQ(in_place.line_counter, apart.line_counter);
  }
}

TEST_F(OutputTest, ShowAndLogShowsInWhite) {
  output_state.graphics = true;
  show_and_log("Keyboard Time Expired!", true);
  EXPECT_EQ(take_sent(), "\x1b[0;1;37mKeyboard Time Expired!\r\n");
  show_and_log("quiet", false);
  EXPECT_EQ(take_sent(), "");
}

// The first report moves the cursor and zeroes full_screen_end_row, so the second report and the
// explicit leave send no further move. A report that is only logged leaves the display as well.
TEST_F(OutputTest, AReportDuringAFullScreenDisplayGoesBelowItOnce) {
  output_state.graphics = true;
  enter_full_screen(23);
  show_and_log("Carrier Lost ...", true);
  show_and_log("Time Limit Exceeded!", true);
  EXPECT_EQ(take_sent(),
            "\x1b[23;1f\x1b[0;1;37mCarrier Lost ...\r\n"
            "\x1b[0;1;37mTime Limit Exceeded!\r\n");
  leave_full_screen();  // the display ends after the report: the cursor stays below it
  EXPECT_EQ(take_sent(), "");
  enter_full_screen(23);
  show_and_log("logged only", false);  // what follows it is shown below the display too
  leave_full_screen();
  EXPECT_EQ(take_sent(), "\x1b[23;1f");
}

// Points the first printer at a host file through LTL_LPT1, so a test can read back what was
// printed.
class PrinterTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(scratch_.make("ltl_printer_test_"));
    path_ = (scratch_.path() / "LPT1").string();
    platform_printer_reset();
  }
  // The printer is reset before the directory goes, so its file is closed by then. The variable is
  // cleared to keep later tests off the removed path.
  void TearDown() override {
    platform_printer_reset();
    unsetenv("LTL_LPT1");
    scratch_.remove();
    OutputTest::TearDown();
  }
  std::string printed() {
    platform_printer_reset();  // closes the file so all of it is read
    return read_host_file(path_);
  }
  ScratchDir scratch_;
  std::string path_;
};

// With the echo on, send_and_clear_line() sends the text and the line end apart, and the printer
// receives the two pieces in order.
TEST_F(PrinterTest, EchoCopiesOutputToThePrinter) {
  setenv("LTL_LPT1", path_.c_str(), 1);
  board_config.printer_number = 1;
  output_state.printer_echo = true;
  send_line("Hello");
  EXPECT_EQ(printed(), "Hello\r\n");
  EXPECT_TRUE(output_state.printer_echo);
}

// Number 0 means no printer: print_text() returns before it would turn the number into the index
// -1.
TEST_F(PrinterTest, NoPrinterNumberPrintsNothing) {
  setenv("LTL_LPT1", path_.c_str(), 1);
  board_config.printer_number = 0;
  print_text("x");
  EXPECT_EQ(printed(), "");
}

// The path cannot be opened, which print_text() sees as a time-out: it switches off both the echo
// and the printer field. The serial send comes before the printer step, so the caller loses
// nothing.
TEST_F(PrinterTest, APrinterThatIsOffEndsTheEchoAtTheFirstCharacter) {
  setenv("LTL_LPT1", "/nonexistent-dir/lpt1", 1);
  board_config.printer_number = 1;
  pcboard_sys.block.printer.set("-1");
  output_state.printer_echo = true;
  send_text("abc");
  EXPECT_FALSE(output_state.printer_echo);
  EXPECT_EQ(pcboard_sys.block.printer.raw(), " 0");
  EXPECT_EQ(take_sent(), "abc");  // the caller still gets the text
}

// Keeps the log in a scratch directory. A test picks its own log path with use_log(), and some
// leave it unset or point it at a bad one.
class CallerLogTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(scratch_.make("ltl_caller_log_"));
    path_ = (scratch_.path() / "CALLER.LOG").string();
  }
  // The disk limit is removed and the file layer reset, so a test that filled the disk does not
  // limit the next one.
  void TearDown() override {
    unsetenv("LTL_DISK_LIMIT");
    platform_dos_files_reset();
    scratch_.remove();
    OutputTest::TearDown();
  }
  void use_log(const std::string& path) { savestr(call_info.caller_log_path, Text<255>(path)); }
  std::string log_contents() { return read_host_file(path_); }
  ScratchDir scratch_;
  std::string path_;
};

// "Story added" has 11 characters and gets 51 blanks. The second line is 6 blanks plus 70 x, 76 in
// all, and is cut to 62, which leaves 56 x.
TEST_F(CallerLogTest, LinesArePaddedTo62Columns) {
  use_log(path_);
  log_line("Story added");
  show_and_log(std::string(70, 'x'), false);
  EXPECT_EQ(take_sent(), "");  // logged only
  std::string first = "Story added" + std::string(51, ' ') + "\r\n";
  std::string second = "      " + std::string(56, 'x') + "\r\n";
  EXPECT_EQ(log_contents(), first + second);
}

// Graphics is off here, so the colour macro expands to nothing and the line starts with the plain
// text.
TEST_F(CallerLogTest, MacrosAreExpandedInTheLog) {
  use_log(path_);
  log_line("$YELLOW$plain");
  EXPECT_EQ(log_contents().substr(0, 5), "plain");
}

// Failing to open the log does not set caller_log_failed; only a short write does. A later line
// would therefore try the log again.
TEST_F(CallerLogTest, AMissingDirectoryOrNoNameSkipsTheLog) {
  use_log((scratch_.path() / "no-such-dir" / "caller.log").string());
  log_line("lost");
  freestr(call_info.caller_log_path);
  log_line("nowhere");
  EXPECT_FALSE(output_state.caller_log_failed);
  EXPECT_EQ(take_sent(), "");  // the caller is told nothing
}

// The printer gets the expanded text with a bare line end; the padding to 62 columns is applied
// only on the way to the log.
TEST_F(CallerLogTest, TheLogLineGoesToThePrinterWhileThePrinterFieldIsOn) {
  std::string printer = (scratch_.path() / "LPT1").string();
  setenv("LTL_LPT1", printer.c_str(), 1);
  platform_printer_reset();
  board_config.printer_number = 1;
  pcboard_sys.block.printer.set("-1");
  log_line("Event");
  platform_printer_reset();
  EXPECT_EQ(read_host_file(printer), "Event\r\n");
  unsetenv("LTL_LPT1");
}

// A log line is 62 characters plus its line end, 64 bytes, so a limit of 10 takes it only in part.
// append_caller_log() then seeks back to where the line began and cuts the file there.
TEST_F(CallerLogTest, AFullDiskKeepsTheLogsWholeLinesAndTheCallGoesOn) {
  use_log(path_);
  log_line("Before the disk filled");
  std::string before = log_contents();
  setenv("LTL_DISK_LIMIT", "10", 1);
  platform_dos_files_reset();
  log_line("Too long for what the disk has left");
  EXPECT_EQ(log_contents(), before);  // no part of the line stays behind
  EXPECT_TRUE(output_state.caller_log_failed);
  unsetenv("LTL_DISK_LIMIT");
  platform_dos_files_reset();
  log_line("After");
  EXPECT_EQ(log_contents(), before);  // not tried again in this run
  EXPECT_EQ(take_sent(), "");         // the caller is told nothing
}

}  // namespace

}  // namespace lintel
