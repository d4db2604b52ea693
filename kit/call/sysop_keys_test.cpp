/*
 * Presses the sysop's local keys by passing scan codes to sysop_key and checks what they leave in
 * the shared state: the PCBOARD.SYS block, the type-ahead, the key file, the status view and the
 * end of the call. Two inputs are kept apart: type() feeds the local keyboard and line_->type()
 * the caller's line, while take_sent() hands over what the caller was sent since it was last
 * asked. Keys that ask a question or open the chat read on at once, so their input is typed before
 * the key is pressed. A second fixture adds a node status file and a set clock for the node list
 * and the chat requests.
 */
#include "kit/call/sysop_keys.h"
#include "kit/board/call_state.h"
#include "kit/line/serial_line_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "kit/board/call_info.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"
#include "kit/board/pcboard_users.h"
#include "kit/call/errors.h"
#include "kit/call/node_status.h"
#include "kit/call/sysop_chat.h"
#include "kit/console/input.h"
#include "kit/console/scratch_console_fixture.h"
#include "kit/line/serial_port.h"
#include "kit/line/status_line.h"
#include "kit/util/dates.h"
#include "kit/util/heap_text.h"
#include "platform/time/clock.h"

namespace lintel {

namespace {

// The text without its colour sequences.
std::string plain(const std::string& shown) {
  // A sequence runs from Esc to its first letter. The inner loop stops on that letter and the
  // outer ++i steps over it, so "\x1b[0;1;32mhello" gives "hello". A sequence cut off by the end
  // of the text just ends both loops.
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\x1b') {
      text += shown[i];
      continue;
    }
    while (i < shown.size() && !std::isalpha(static_cast<unsigned char>(shown[i]))) ++i;
  }
  return text;
}

// Starts a test with a remote caller in graphics mode, so both the local screen and the text sent
// down the line can be looked at.
class SysopKeysTest : public ScratchConsoleFixture {
 protected:
  SysopKeysTest() : ScratchConsoleFixture("sysop_keys_") {}
  // The base is set up first, so that nothing it does can undo the values chosen here.
  void SetUp() override {
    ScratchConsoleFixture::SetUp();
    call_state.local = false;  // a remote caller, the sysop watching
    line_.emplace();
    output_state.graphics = true;
    user_record.page_length = 23;
  }
  void TearDown() override {
    // Taken down in the reverse order: the line goes while the console under it still stands.
    line_.reset();
    ScratchConsoleFixture::TearDown();
  }
  std::optional<SerialTestLine> line_;  // the caller's line, so the call keeps its carrier
  // Rows count from 1. The tests look for text in rows 1 to 23 and for the status line in row 25.
  static std::string row(int r) { return platform_screen_row_text(r); }
};

TEST_F(SysopKeysTest, FunctionKeysToggleTheSwitchesOfPcboardSys) {
  struct Case {
    std::uint8_t scan_code;
    // A reference, so that set() and raw() work on the live field of the block and not on a copy.
    FlagText& flag;
  };
  PcboardSysBlock& sys = pcboard_sys.block;
  for (Case c : {Case{0x3D, sys.printer}, Case{0x3E, sys.page_bell}, Case{0x41, sys.caller_alarm},
                 Case{0x43, sys.display}}) {
    // The switches are two-character texts, "-1" for on and " 0" for off. Starting from off makes
    // the first press prove the switching on and the second prove that the key toggles.
    c.flag.set(" 0");
    sysop_key(c.scan_code);
    EXPECT_EQ(c.flag.raw(), "-1") << int(c.scan_code);
    sysop_key(c.scan_code);
    EXPECT_EQ(c.flag.raw(), " 0") << int(c.scan_code);
  }
}

TEST_F(SysopKeysTest, SysopRequestCharacterFollowsAltXAndAltN) {
  // A blank means that nothing is requested. Pressing the key of the standing request clears it.
  char& request = pcboard_sys.block.sysop_request;
  request = ' ';
  sysop_key(0x2D);
  EXPECT_EQ(request, 'X');
  sysop_key(0x2D);
  EXPECT_EQ(request, ' ');
  // With 'X' standing, the other key replaces the request instead of clearing it, so a single
  // press goes from 'X' to 'N'.
  sysop_key(0x2D);
  sysop_key(0x31);  // Alt-N after Alt-X
  EXPECT_EQ(request, 'N');
  sysop_key(0x31);
  EXPECT_EQ(request, ' ');
}

TEST_F(SysopKeysTest, CursorKeysGiveAndTakeTime) {
  struct Case {
    std::uint8_t scan_code;
    std::int16_t minutes_left;
    std::int16_t credit_after;
  };
  // Cursor up gives five minutes. Cursor down takes five while at least five are left, and one
  // below that: 5 left gives -5, but 4 left gives -1. With the time already overdrawn at -2 it
  // still takes one.
  for (Case c : {Case{0x48, 30, 5}, Case{0x50, 5, -5}, Case{0x50, 4, -1}, Case{0x50, -2, -1}}) {
    // Set back for each case, since the credit adds up from key to key.
    pcboard_sys.block.credit_minutes.set_int16(0);
    pcboard_sys.block.minutes_left.set_int16(c.minutes_left);
    sysop_key(c.scan_code);
    EXPECT_EQ(pcboard_sys.block.credit_minutes.int16(), c.credit_after)
        << int(c.scan_code) << " with " << c.minutes_left << " left";
  }
}

TEST_F(SysopKeysTest, ShiftFunctionKeysTypeTheBoardsTextsReplacingWhatWasWaiting) {
  savestr(board_config.sysop_texts[0], "HELP");
  savestr(board_config.sysop_texts[1], "R 2");
  // Longer than the type-ahead can hold, to show that the text is cut to 128 characters and not
  // refused.
  savestr(board_config.sysop_texts[9], Text<255>(std::string(200, 'x')));
  // Scan codes 0x54 to 0x5D choose texts 0 to 9, so 0x5D takes the tenth. Each text goes in with
  // an Enter after it.
  sysop_key(0x54);
  EXPECT_EQ(output_state.type_ahead.view(), "HELP\r");
  // Nobody has read "HELP" yet. The next check expects "R 2" alone, so a new text must drop the
  // waiting one and not follow it.
  sysop_key(0x55);
  EXPECT_EQ(output_state.type_ahead.view(), "R 2\r");
  sysop_key(0x5D);
  EXPECT_EQ(output_state.type_ahead.size(), 128u);
  // F11 and F12 stand in for Shift-F1 and Shift-F2.
  sysop_key(0x85);
  EXPECT_EQ(output_state.type_ahead.view(), "HELP\r");
  sysop_key(0x86);
  EXPECT_EQ(output_state.type_ahead.view(), "R 2\r");
  // Shift-F1 is taken as typed: the next line input reads it.
  sysop_key(0x54);
  // The Enter that the key added ends the input and is not part of the answer.
  Text<255> answer;
  input_text(answer, 20);
  EXPECT_EQ(answer.view(), "HELP");
}

TEST_F(SysopKeysTest, EveryKeyResetsTheInputErrorsAndChoosesTheView) {
  struct Case {
    std::uint8_t scan_code;
    std::uint8_t mode;
  };
  // The two function keys come last on purpose: PgDn has left view 3, so they must bring the
  // normal view 0 back.
  for (Case c : {Case{0x47, 1}, Case{0x49, 2}, Case{0x51, 3}, Case{0x3B, 0}, Case{0x3D, 0}}) {
    // Any count but zero would do; it makes the reset visible.
    error_state.input_error_count = 7;
    sysop_key(c.scan_code);
    EXPECT_EQ(error_state.input_error_count, 0);
    EXPECT_EQ(status_line_state.last_mode, c.mode) << int(c.scan_code);
  }
}

TEST_F(SysopKeysTest, LockOutLowersTheLevelAndEndsTheCallButNotInALocalCall) {
  // The local case has to come first, because once the call has ended the flag stays set for the
  // rest of the test.
  user_record.security = 20;
  call_state.local = true;
  sysop_key(0x3C);
  EXPECT_EQ(user_record.security, 20);
  EXPECT_FALSE(call_state.call_ended);
  call_state.local = false;
  sysop_key(0x3C);
  EXPECT_EQ(user_record.security, 0);
  EXPECT_TRUE(call_state.call_ended);
  EXPECT_NE(take_sent().find("Automatic Lock-Out completed!"), std::string::npos);
}

TEST_F(SysopKeysTest, DumpShowsLtldumpAndEndsTheCall) {
  write_file("LTLDUMP", "You have been disconnected.\r\n");
  board_config.printer_number = 0;
  sysop_key(0x42);
  EXPECT_TRUE(call_state.call_ended);
  // Kept in a string because two searches need it, and a second take_sent() would no longer have
  // this text.
  std::string shown = take_sent();
  EXPECT_NE(shown.find("You have been disconnected."), std::string::npos);
  EXPECT_EQ(shown.find("Automatic Disconnect"), std::string::npos) << "logged only";
}

TEST_F(SysopKeysTest, PrinterEchoTurnsGraphicsOff) {
  output_state.graphics = true;
  // Graphics is held twice, as a flag for the output and as a letter in the PCBOARD.SYS block. The
  // key must change both, or the two would disagree.
  pcboard_sys.block.graphics = 'Y';
  sysop_key(0x19);
  EXPECT_TRUE(output_state.printer_echo);
  EXPECT_FALSE(output_state.graphics);
  EXPECT_EQ(pcboard_sys.block.graphics, 'N');
  sysop_key(0x19);
  EXPECT_FALSE(output_state.printer_echo);
}

TEST_F(SysopKeysTest, KeyFileFeedsItsCharactersAsKeysAndAMissingOneIsNotOpened) {
  write_file("KEYS", "ab");
  // The answer is waiting before the key is pressed, because sysop_key asks for the name and reads
  // it before it returns.
  type(path("MISSING") + "\r");
  sysop_key(0x17);
  EXPECT_EQ(input_state.key_file.mode, TextMode::closed);
  type(path("KEYS") + "\r");
  sysop_key(0x17);
  // An assertion that stops the test: without an open file the get_key calls below would have no
  // character to take.
  ASSERT_NE(input_state.key_file.mode, TextMode::closed);
  // The file name was read as an answer to the question, so none of it may stay behind as a
  // stacked command.
  EXPECT_TRUE(input_state.command_line.empty());
  EXPECT_EQ(get_key(), 'a');
  EXPECT_EQ(get_key(), 'b');
  sysop_key(0x17);  // Alt-I again closes it
  EXPECT_EQ(input_state.key_file.mode, TextMode::closed);
}

TEST_F(SysopKeysTest, TheKeyFileQuestionLeavesTheCallersAnswerAsItWas) {
  write_file("QUICK.TXT", "\r");
  // Answers the caller stacked: the question neither takes them nor adds to them.
  input_state.command_line = "R 3";
  type(path("QUICK.TXT") + "\r");
  sysop_key(0x17);
  EXPECT_EQ(input_state.command_line, "R 3");
  EXPECT_NE(input_state.key_file.mode, TextMode::closed);
  EXPECT_EQ(plain(take_sent()).find("Input from what file"), std::string::npos)
      << "the caller is not asked";
  // Closes the file again, so that the second half starts with no key file and the same key asks
  // anew.
  sysop_key(0x17);

  // A line half typed at the menu: the file name does not become the menu's answer (whose
  // first letter would be the next command); the file's Enter ends the caller's line.
  input_state.command_line.clear();
  // The loop below waits until the letter has arrived, so it is not still under way when
  // read_command starts.
  line_->type("R");
  while (!com_char_ready()) give_up_time();
  // The length 2 is needed because the text begins with a zero byte, which would otherwise end it.
  // Zero followed by 0x17 is how an extended key arrives, so here the key is met inside a key wait
  // and not by a direct call.
  type_when_waiting({std::string("\0\x17", 2) + path("QUICK.TXT") + "\r"});
  read_command();
  // Only the caller's own letter is left. The Enter inside QUICK.TXT ended the line, and no part
  // of the path got into it.
  EXPECT_EQ(input_state.command_line, "R");
}

TEST_F(SysopKeysTest, TheCallerCannotAnswerTheKeyFileQuestion) {
  write_file("USERS", "secret");
  // The caller names a file that exists, so if the question listened to the line the key file
  // would open and the check on its mode would fail.
  line_->type(path("USERS") + "\r");
  type("\r");  // the sysop wants no file
  sysop_key(0x17);
  EXPECT_EQ(input_state.key_file.mode, TextMode::closed);
  // The caller's keys are still on the line, for the caller's own prompt.
  output_state.line_counter = 1;  // past the redraw the question asked for
  // The first character of the path is still there, which shows that the question read nothing
  // from the line.
  EXPECT_EQ(get_key(), path("USERS")[0]);
  EXPECT_TRUE(input_state.remote_key);
}

TEST_F(SysopKeysTest, MemoryReportGoesToTheLocalScreenOnly) {
  sysop_key(0x30);
  EXPECT_EQ(take_sent(), "");
  bool found = false;
  // The report's row is not fixed, so the text rows are searched for its opening "[A".
  for (int r = 1; r <= 23 && !found; ++r) found = row(r).starts_with("[A");
  ASSERT_TRUE(found);
  std::string report;
  for (int r = 1; r <= 23; ++r) {
    if (row(r).starts_with("[A")) report = row(r);
  }
  // Only the overlay figures are compared, as they are constant zeros; the memory sizes around
  // them may differ from run to run.
  EXPECT_NE(report.find("/B0/R0/T0/L0]"), std::string::npos) << report;
}

// Chat with the sysop's keys alone: the remote caller needs the serial driver.
TEST_F(SysopKeysTest, ChatEchoesInTheSysopsColourWrapsWordsAndEndsOnEsc) {
  // The whole chat is typed ahead, since sysop_key does not return until the Esc ends it.
  type("hello\r");
  type(std::string(80, 'w'));  // a long word wraps at column 79
  type("\x1b");
  sysop_key(0x44);
  EXPECT_FALSE(call_state.chat_active);
  std::string shown = take_sent();
  EXPECT_NE(shown.find("Sysop CHAT active at 12:00"), std::string::npos);
  EXPECT_NE(shown.find("Sysop CHAT ended at 12:00"), std::string::npos);
  EXPECT_NE(plain(shown).find("hello\r\n"), std::string::npos);
  // Of the 80 letters 78 stay on the first line and the other 2 go to the next.
  EXPECT_NE(plain(shown).find(std::string(78, 'w') + "\r\nww\r\n"), std::string::npos);
  // Searched in the raw text, because plain() would have removed the colour.
  EXPECT_NE(shown.find("\x1b[0;1;32m"), std::string::npos) << "green for the sysop";
}

TEST_F(SysopKeysTest, TheActivityCodeIsSevenOnlyWhileTheSysopChats) {
  // A code other than the chat's own, so the test can tell that the chat gives back what it found,
  // both in the state and on the status line.
  call_state.activity_code = '3';
  type("a");
  type("\x1b");
  sysop_key(0x44);  // as the visual editor hands it over, outside a key wait
  EXPECT_EQ(call_state.activity_code, '3');
  EXPECT_EQ(row(25)[65], '3');
}

TEST_F(SysopKeysTest, ChatEndsWhenTheCallEnds) {
  // No key is typed here: the ended call alone must bring the chat to its close.
  call_state.call_ended = true;
  sysop_chat();
  EXPECT_FALSE(call_state.chat_active);
  EXPECT_NE(take_sent().find("Sysop CHAT ended"), std::string::npos);
}

// Makes the board node 2 of a network, with a look at the status file due every 30 seconds. The
// file itself is left to each test, so a test can also do without it.
class NodeStatusTest : public SysopKeysTest {
 protected:
  void SetUp() override {
    SysopKeysTest::SetUp();
    board_config.networked = true;
    savestr(board_config.node_number, "2");
    board_config.chat_check_seconds = 30;
    savestr(board_config.node_status_path, Text<255>(path("NODES")));
  }
  static std::string record(char status, char chat_node, const char* node, const char* name,
                            const char* city) {
    NodeStatusRecord r;
    r.status = status;
    r.chat_node = chat_node;
    fixed(r.node_text, sizeof r.node_text, node);
    fixed(r.name, sizeof r.name, name);
    fixed(r.city, sizeof r.city, city);
    // The bytes of the struct are the bytes in the file, so joined records make a whole file. The
    // length is given because a record is not a zero-ended text.
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
  }
  static void fixed(char* field, std::size_t n, const char* text) {
    std::string t(text);
    // Pads with blanks or cuts to the exact width; no ending zero is stored.
    t.resize(n, ' ');
    t.copy(field, n);
  }
};

TEST_F(NodeStatusTest, ListShowsTheNodesInUseWithTheirStatusAndCallers) {
  // Covers a full record, an unused one, a node in chat without a city, and a caller whose name
  // and city hold control bytes.
  write_file("NODES", record('A', ' ', "1 ", "MARY SMITH", "BOSTON, MA") +
                          record(' ', ' ', "  ", "", "") + record('Z', '1', "3 ", "BOB", "") +
                          record('D', ' ', "4 ", "EVE\x1b[2J", "\r\n"));
  sysop_key(0x32);
  std::string shown = take_sent();
  EXPECT_NE(shown.find("Node          Status                     Caller"), std::string::npos);
  EXPECT_NE(
      shown.find(" 1     \x1b[0;1;32mAvailable for Chat      \x1b[0;1;36mMARY SMITH - BOSTON, MA"),
      std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Chatting with Node      \x1b[0;1;36mBOB\x1b[K"), std::string::npos);
  // The Esc is dropped and "[2J" stays as plain letters. The city was nothing but a line end, so
  // it counts as empty and no " - " follows the name.
  EXPECT_NE(shown.find("EVE[2J\x1b[K"), std::string::npos) << "no control bytes of a caller";
  EXPECT_EQ(output_state.line_counter, kLineCounterRedraw);
}

TEST_F(NodeStatusTest, ListOfAMissingFileShowsNothing) {
  node_status_list();
  EXPECT_EQ(take_sent(), "");
}

TEST_F(NodeStatusTest, RequestsFromTwoNodesAreShownOnceAndNeverAgain) {
  write_file("LTLREQ", "Press F10 to chat.\r\n");
  // Nodes 1 and 3 both ask for node 2, this board. The last record asks too but has a blank node
  // number, so it must be passed over.
  write_file("NODES",
             record('R', '2', "1 ", "MARY SMITH", "") + record('A', ' ', "2 ", "SYSOP", "") +
                 record('R', '2', "3 ", "BOB JONES", "") + record('R', '2', "  ", "EMPTY", ""));
  // The last look starts at 0, so at 10 seconds past midnight the 30 seconds are not over; at 40
  // they are.
  platform_clock_set_fake(1991, 4, 1, 0, 0, 10);  // 10 s: within the first interval
  chat_request_check();
  EXPECT_EQ(take_sent(), "");
  platform_clock_set_fake(1991, 4, 1, 0, 0, 40);
  chat_request_check();
  std::string shown = take_sent();
  EXPECT_NE(shown.find("(MARY SMITH) on node (1) wants to CHAT with you!"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("(BOB JONES) on node (3) wants to CHAT with you!"), std::string::npos);
  EXPECT_EQ(shown.find("EMPTY"), std::string::npos);
  EXPECT_NE(shown.find("Press F10 to chat."), std::string::npos);
  EXPECT_FALSE(sysop_keys.chat_polling);
  // Long past the interval, with the requests still in the file, so it is the cleared chat_polling
  // that keeps this check silent.
  platform_clock_set_fake(1991, 4, 1, 0, 5, 0);
  chat_request_check();
  EXPECT_EQ(take_sent(), "");
}

TEST_F(NodeStatusTest, NoRequestMeansTheFileIsLookedAtAgainAfterTheInterval) {
  write_file("NODES", record('A', ' ', "1 ", "MARY SMITH", ""));
  platform_clock_set_fake(1991, 4, 1, 10, 0, 0);
  chat_request_check();
  EXPECT_TRUE(sysop_keys.chat_polling);
  std::int32_t first = sysop_keys.last_chat_poll;
  // After 20 of the 30 seconds the file is not looked at, so the time of the last look must not
  // move either. If it did, frequent checks would keep putting the next look off.
  platform_clock_set_fake(1991, 4, 1, 10, 0, 20);
  chat_request_check();
  EXPECT_EQ(sysop_keys.last_chat_poll, first) << "within the poll interval";
  // The request appears between two looks and is found at 31 seconds, the first check after the
  // interval.
  write_file("NODES", record('R', '2', "1 ", "MARY SMITH", ""));
  platform_clock_set_fake(1991, 4, 1, 10, 0, 31);
  chat_request_check();
  EXPECT_NE(take_sent().find("(MARY SMITH) on node (1)"), std::string::npos);
}

}  // namespace

}  // namespace lintel
