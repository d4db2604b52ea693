#include "tools/board/logon_dialogue.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

std::optional<LogonUser> find_sample(std::string_view name) {
  if (name == "JOHN DOE") return LogonUser{2, "SECRET"};
  if (name == "NO PASSWORD") return LogonUser{7, ""};
  return std::nullopt;
}

class LogonDialogueTest : public ::testing::Test {
 protected:
  void SetUp() override { dialogue_ = logon_open("Test Board", out_); }

  LogonStep type(std::string_view keys) {
    out_.clear();
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(keys.data()),
                                        keys.size());
    return logon_receive(dialogue_, bytes, find_sample, out_);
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
  EXPECT_EQ(dialogue_.typed, "");
  EXPECT_NE(out_.find("\b \b"), std::string::npos);
}

TEST_F(LogonDialogueTest, ARecordNumberIsNoName) {
  EXPECT_EQ(type("2\r"), LogonStep::kName);
  EXPECT_NE(out_.find("2 is not a caller of this board."), std::string::npos);
}

TEST_F(LogonDialogueTest, ThreeFailuresOfAnyKindHangUp) {
  struct Case {
    const char* keys;
    LogonStep after;
    const char* says;
  };
  const Case cases[] = {
      {"nobody\r", LogonStep::kName, "NOBODY is not a caller of this board."},
      {"no password\r", LogonStep::kName, "NO PASSWORD has no password here"},
      {"john doe\r", LogonStep::kPassword, "Password? "},
      {"guess\r", LogonStep::kHangUp, "Too many tries. Goodbye."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(type(c.keys), c.after) << c.keys;
    EXPECT_NE(out_.find(c.says), std::string::npos) << c.keys << ": " << out_;
  }
  EXPECT_FALSE(dialogue_.user);
}

TEST_F(LogonDialogueTest, AnEmptyLineAsksAgainAndALongNameIsCut) {
  EXPECT_EQ(type("\r   \r"), LogonStep::kName);
  EXPECT_EQ(dialogue_.failures, 0);
  type(std::string(40, 'Z'));
  EXPECT_EQ(dialogue_.typed.size(), kLongestName);
}

TEST_F(LogonDialogueTest, AfterTheDoorDRunsItAgainAndGSaysGoodbye) {
  type("john doe\rsecret\r");
  ASSERT_EQ(dialogue_.step, LogonStep::kRunDoor);
  out_.clear();
  logon_take_back(dialogue_, out_);
  EXPECT_NE(out_.find("Back at Test Board."), std::string::npos);
  EXPECT_EQ(type("xq"), LogonStep::kBack);
  EXPECT_EQ(type("d"), LogonStep::kRunDoor);
  logon_take_back(dialogue_, out_);
  EXPECT_EQ(type("G"), LogonStep::kHangUp);
  EXPECT_NE(out_.find("Goodbye."), std::string::npos);
}

TEST(BoardBusy, NamesTheBoard) {
  EXPECT_NE(board_busy_text("Loom").find("Loom: every node is busy."), std::string::npos);
}

}  // namespace
