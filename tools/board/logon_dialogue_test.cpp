/*
 * Drives the logon dialogue with typed bytes and compares the step it reaches, its counters and
 * the text it sends back. The fixture opens a fresh dialogue for each of its tests; type() feeds
 * the keys in a loop, going on from where the last read stopped, since the dialogue may leave
 * bytes unread after an answer. Tests that look at the unread bytes or at plain framing call
 * logon_receive themselves. The steps of a test share one dialogue, so their order matters.
 */
#include "tools/board/logon_dialogue.h"

#include <gtest/gtest.h>

#include <string>

namespace yarnloom_board {

using namespace std::string_literals;

namespace {

// Compares exactly, against upper-case names, so "john doe" is found only if the dialogue hands it
// over in upper case.
std::optional<LogonUser> find_sample(std::string_view name) {
  if (name == "JOHN DOE") return LogonUser{2, "SECRET"};
  if (name == "NO PASSWORD") return LogonUser{7, ""};
  if (name == "NEW BOARD") return LogonUser{1, "CHANGEME"};
  return std::nullopt;
}

class LogonDialogueTest : public ::testing::Test {
 protected:
  void SetUp() override { dialogue_ = logon_open("Test Board", out_); }

  // Types the keys as a caller would, each answer after the board's pause.
  LogonStep type(std::string_view keys) {
    // Afterwards out_ holds the replies to this call's keys alone, which the searches for text
    // that must be absent rely on.
    out_.clear();
    while (!keys.empty()) {
      std::size_t used = 0;
      logon_receive(dialogue_, bytes_of(keys), find_sample, out_, &used);
      // A dialogue at kRunDoor or kHangUp may take nothing; without this the loop would never end
      // on keys left over.
      if (used == 0) break;
      keys.remove_prefix(used);
    }
    return dialogue_.step;
  }

  static std::span<const std::uint8_t> bytes_of(std::string_view keys) {
    return {reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size()};
  }

  LogonDialogue dialogue_;
  std::string out_;
};

TEST_F(LogonDialogueTest, GreetsNegotiatesAndAsksForTheName) {
  // IAC WILL ECHO: the board echoes what the caller types.
  EXPECT_NE(out_.find("\xFF\xFB\x01"), std::string::npos);
  EXPECT_NE(out_.find("Welcome to Test Board."), std::string::npos);
  EXPECT_TRUE(out_.ends_with("What is your name? "));
}

TEST_F(LogonDialogueTest, ANameAndItsPasswordInAnyCaseLogOn) {
  EXPECT_EQ(type("john doe\r"), LogonStep::kPassword);
  EXPECT_NE(out_.find("john doe"), std::string::npos);  // echoed as typed
  EXPECT_TRUE(out_.ends_with("Password? "));
  EXPECT_EQ(type("secret\r\n"), LogonStep::kRunDoor);
  EXPECT_EQ(out_.find("secret"), std::string::npos);  // the password shows as dots
  EXPECT_NE(out_.find("......"), std::string::npos);
  ASSERT_TRUE(dialogue_.user);
  EXPECT_EQ(dialogue_.user->record, 2);
  EXPECT_EQ(dialogue_.name, "JOHN DOE");
}

TEST_F(LogonDialogueTest, TelnetCommandsAndControlBytesNeverReachTheName) {
  // DO ECHO, a sub-negotiation, Esc and Ctrl-A, a backspace over a typo, CR NUL.
  std::string keys = "\xFF\xFD\x01J\xFF\xFA\x18\x00xterm\xFF\xF0OH\x1B\x01X\x7FN DOE\r\0"s;
  EXPECT_EQ(type(keys), LogonStep::kPassword);
  // The NUL after CR belongs to the Enter; taken as a key it would be the first character of the
  // password.
  EXPECT_EQ(dialogue_.typed, "");
  EXPECT_NE(out_.find("\b \b"), std::string::npos);
}

TEST_F(LogonDialogueTest, ARecordNumberIsNoName) {
  // 2 is JOHN DOE's record in find_sample, yet it is treated like an unknown name: the password is
  // asked for and then fails.
  EXPECT_EQ(type("2\r"), LogonStep::kPassword);
  EXPECT_EQ(type("x\r"), LogonStep::kName);
  EXPECT_NE(out_.find("Wrong name or password."), std::string::npos);
}

TEST_F(LogonDialogueTest, ThreeFailuresOfAnyKindHangUp) {
  struct Case {
    const char* keys;
    LogonStep after;
    const char* says;
  };
  // The rows run in order on one dialogue: an unknown name, an empty password against an empty
  // stored one, then a wrong password split over two rows. That makes failures one, two and three,
  // and the third hangs up.
  const Case cases[] = {
      {"nobody\rx\r", LogonStep::kName, "Wrong name or password."},
      {"no password\r\r", LogonStep::kName, "Wrong name or password."},
      {"john doe\r", LogonStep::kPassword, "Password? "},
      {"guess\r", LogonStep::kHangUp, "Too many tries. Goodbye."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(type(c.keys), c.after) << c.keys;
    EXPECT_NE(out_.find(c.says), std::string::npos) << c.keys << ": " << out_;
  }
  EXPECT_FALSE(dialogue_.user);
  EXPECT_EQ(dialogue_.wrong_answers, 3);
}

TEST_F(LogonDialogueTest, AnUnknownNameIsAnsweredAsAWrongPassword) {
  // Byte for byte the same: nothing tells a caller which names are callers.
  std::string answers[3];
  const char* tries[3] = {"john doe\rguess\r", "nobody\rguess\r", "no password\rguess\r"};
  for (int i = 0; i < 3; ++i) {
    // A new dialogue each time, so each try is a first failure and the replies can be compared.
    SetUp();
    std::string name_echo = std::string(tries[i]).substr(0, std::string(tries[i]).find('\r'));
    type(tries[i]);
    // The echoed name differs by try (8, 6 or 11 bytes) and comes first in out_, so it is cut off
    // before the comparison.
    answers[i] = out_.substr(name_echo.size());
    EXPECT_EQ(dialogue_.wrong_answers, 1);
  }
  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_EQ(answers[0], answers[2]);
}

TEST_F(LogonDialogueTest, BlankNamesAreFailedTriesAndALongNameIsCut) {
  // An empty name and one of three blanks: two failures, but no wrong answer, as neither got as
  // far as a password.
  EXPECT_EQ(type("\r   \r"), LogonStep::kName);
  EXPECT_EQ(dialogue_.failures, 2);
  EXPECT_EQ(dialogue_.wrong_answers, 0);
  type(std::string(40, 'Z'));
  EXPECT_EQ(dialogue_.typed.size(), kLongestName);
  EXPECT_EQ(type("\r"), LogonStep::kPassword);
  // Twenty megabytes of Enters end with the third.
  SetUp();
  std::string enters(100000, '\r');
  EXPECT_EQ(type(enters), LogonStep::kHangUp);
  EXPECT_EQ(dialogue_.failures, 3);
}

TEST_F(LogonDialogueTest, TheSamplePasswordIsRefusedEvenWhenRight) {
  EXPECT_EQ(type("new board\rchangeme\r"), LogonStep::kHangUp);
  EXPECT_TRUE(dialogue_.refused_sample_password);
  EXPECT_FALSE(dialogue_.user);
  EXPECT_NE(out_.find("ask the sysop for your own"), std::string::npos);
}

TEST_F(LogonDialogueTest, KeysTypedAheadAreLeftUnread) {
  struct Case {
    std::string keys;
    std::string left;  // what the door (or the next answer) is to read
  } cases[] = {
      {"john doe\rsecret\rl\r", "l\r"},
      {"john doe\rsecret\r\nl\r\n", "l\r\n"},
      {"john doe\rsecret\r\0\xFF\xFD\x01"s, "\xFF\xFD\x01"},
      {"nobody\rx\rjohn doe\r", "john doe\r"},  // the board waits before the next try
      {"john doe\rsecret\r", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    std::string out;
    std::size_t used = 0;
    // One call only: type() would go on to feed the keys left over, and used would no longer show
    // where the dialogue stopped.
    logon_receive(dialogue_, bytes_of(c.keys), find_sample, out, &used);
    EXPECT_EQ(c.keys.substr(used), c.left) << testing::PrintToString(c.keys);
  }
}

TEST_F(LogonDialogueTest, ARawClientIsToldFromATelnetOne) {
  // A bare LF ends the name here, as a raw client sends it; telnet_seen turns true only with the
  // command on the next line.
  type("john doe\n");
  EXPECT_FALSE(dialogue_.telnet_seen);
  type("\xFF\xFC\x01secret\r");  // WONT ECHO
  EXPECT_TRUE(dialogue_.telnet_seen);
  EXPECT_EQ(dialogue_.step, LogonStep::kRunDoor);
}

TEST_F(LogonDialogueTest, AfterTheDoorDRunsItAgainAndGSaysGoodbye) {
  type("john doe\rsecret\r");
  ASSERT_EQ(dialogue_.step, LogonStep::kRunDoor);
  out_.clear();
  logon_take_back(dialogue_, out_);
  EXPECT_NE(out_.find("Back at Test Board."), std::string::npos);
  // Neither key is a choice at this prompt, so the step stays at kBack.
  EXPECT_EQ(type("xq"), LogonStep::kBack);
  EXPECT_EQ(type("d"), LogonStep::kRunDoor);
  logon_take_back(dialogue_, out_);
  EXPECT_EQ(type("G"), LogonStep::kHangUp);
  EXPECT_NE(out_.find("Goodbye."), std::string::npos);
}

// A bridge has framed the caller's bytes already: no telnet is spoken, and a 0xFF the caller
// sends (a UTF-8 lead byte is never one, but a raw client may send it) is only a byte.
TEST(PlainLogon, SpeaksNoTelnetAndTakesEveryByteAsTyped) {
  std::string out;
  LogonDialogue dialogue = logon_open("Test Board", out, LogonFraming::kPlain);
  EXPECT_EQ(out.find('\xFF'), std::string::npos);
  EXPECT_TRUE(out.ends_with("What is your name? "));
  std::string keys = "john doe\r";
  std::size_t used = 0;
  out.clear();
  logon_receive(dialogue, {reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size()},
                find_sample, out, &used);
  EXPECT_EQ(dialogue.step, LogonStep::kPassword);
  EXPECT_EQ(used, keys.size());
  keys = "secret\r";
  out.clear();
  logon_receive(dialogue, {reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size()},
                find_sample, out, &used);
  EXPECT_EQ(dialogue.step, LogonStep::kRunDoor);
  EXPECT_FALSE(dialogue.telnet_seen);
  EXPECT_EQ(out.find('\xFF'), std::string::npos);
}

TEST(BoardBusy, NamesTheBoard) {
  EXPECT_NE(board_busy_text("Loom").find("Loom: every node is busy."), std::string::npos);
}

}  // namespace

}  // namespace yarnloom_board
