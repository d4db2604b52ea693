#include "tools/board/ssh_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tools/board/logon_check.h"
#include "tools/board/sample_board.h"

namespace yarnloom_board {

namespace {

// USERS as the rules see it: TESS (password LOOM), SAMPLE (the sample password), NOPASS.
std::optional<LogonUser> find(std::string_view name) {
  static const std::map<std::string, LogonUser, std::less<>> users = {
      {"TESS TYPIST", {7, "LOOM"}},
      {"SAMPLE", {8, std::string(kSamplePassword)}},
      {"NOPASS", {9, ""}},
  };
  auto it = users.find(name);
  if (it == users.end()) return std::nullopt;
  return it->second;
}

TEST(SshRules, PasswordsAreCheckedAsTheTelnetLogonChecksThem) {
  struct Case {
    std::string_view user;
    std::string_view password;
    SshAuthAnswer answer;
  } cases[] = {
      {"TESS TYPIST", "LOOM", SshAuthAnswer::kLoggedOn},
      {"tess typist  ", "loom", SshAuthAnswer::kLoggedOn},  // case and trailing blanks
      {"TESS TYPIST", "LOOMS", SshAuthAnswer::kDenied},
      {"TESS TYPIST", "LOOMLOOMLOOMX", SshAuthAnswer::kDenied},  // longer than any password
      {"NOBODY", "LOOM", SshAuthAnswer::kDenied},
      {"NOPASS", "X", SshAuthAnswer::kDenied},  // a record without a password is no way in
      {"", "LOOM", SshAuthAnswer::kDenied},
      {"TESS TYPIST AND A NAME TOO LONG", "LOOM", SshAuthAnswer::kDenied},
      {"SAMPLE", kSamplePassword, SshAuthAnswer::kHangUp},
      {"anyone", "", SshAuthAnswer::kDialogue},  // no password: the board's own logon
  };
  for (const Case& c : cases) {
    SshCallRules rules(find);
    EXPECT_EQ(rules.offer_password(c.user, c.password), c.answer) << c.user << "/" << c.password;
    EXPECT_EQ(rules.logged_in(), c.answer == SshAuthAnswer::kLoggedOn) << c.user;
    EXPECT_EQ(rules.wrong_answers(), c.answer == SshAuthAnswer::kDenied ? 1 : 0) << c.user;
  }
}

TEST(SshRules, TheThirdWrongAnswerEndsTheConnectionAndNothingIsAskedAfter) {
  SshCallRules rules(find);
  EXPECT_EQ(rules.offer_password("TESS TYPIST", "A"), SshAuthAnswer::kDenied);
  EXPECT_EQ(rules.offer_password("NOBODY", "B"), SshAuthAnswer::kDenied);
  EXPECT_EQ(rules.offer_password("TESS TYPIST", "C"), SshAuthAnswer::kHangUp);
  EXPECT_EQ(rules.offer_password("TESS TYPIST", "LOOM"), SshAuthAnswer::kDenied);
  EXPECT_FALSE(rules.let_in());
  EXPECT_FALSE(rules.refused_sample_password());
}

TEST(SshRules, TheLoggedOnCallerIsTheUsersRecord) {
  SshCallRules rules(find);
  ASSERT_EQ(rules.offer_password("tess typist", "loom"), SshAuthAnswer::kLoggedOn);
  ASSERT_TRUE(rules.user());
  EXPECT_EQ(rules.user()->record, 7);
  EXPECT_EQ(rules.name(), "TESS TYPIST");
}

TEST(SshRules, OnlyAShellOnOneSessionChannelReachesTheDoor) {
  using R = SshChannelRequest;
  struct Case {
    const char* what;
    bool logged_on;
    std::vector<SshChannelType> channels;  // each opened in turn
    std::vector<R> requests;               // on the first channel
    bool door;
  } cases[] = {
      {"pty then shell", true, {SshChannelType::kSession}, {R::kPty, R::kShell}, true},
      {"shell without a pty", true, {SshChannelType::kSession}, {R::kShell}, true},
      {"a command", true, {SshChannelType::kSession}, {R::kExec}, false},
      {"sftp", true, {SshChannelType::kSession}, {R::kSubsystem}, false},
      {"forwarding", true, {SshChannelType::kOther}, {R::kShell}, false},
      {"not logged on", false, {SshChannelType::kSession}, {R::kPty, R::kShell}, false},
  };
  for (const Case& c : cases) {
    SshCallRules rules(find);
    if (c.logged_on) rules.offer_password("TESS TYPIST", "LOOM");
    bool opened = false;
    for (SshChannelType type : c.channels) opened = rules.open_channel(type) || opened;
    for (R request : c.requests) rules.channel_request(request);
    EXPECT_EQ(rules.door_wanted(), c.door) << c.what;
    if (!opened) {
      EXPECT_FALSE(rules.door_wanted()) << c.what;
    }
  }
}

TEST(SshRules, RequestsOnTheSessionChannel) {
  using R = SshChannelRequest;
  SshCallRules rules(find);
  rules.offer_password("TESS TYPIST", "LOOM");
  ASSERT_TRUE(rules.open_channel(SshChannelType::kSession));
  EXPECT_FALSE(rules.open_channel(SshChannelType::kSession));  // one call per connection
  EXPECT_TRUE(rules.channel_request(R::kPty));
  EXPECT_FALSE(rules.channel_request(R::kEnv));
  EXPECT_FALSE(rules.channel_request(R::kOther));
  EXPECT_TRUE(rules.channel_request(R::kShell));
  EXPECT_FALSE(rules.channel_request(R::kShell));  // the door is wanted once
  EXPECT_FALSE(rules.channel_request(R::kPty));
  EXPECT_TRUE(rules.channel_request(R::kWindowChange));  // taken; the door stays 80x25
  EXPECT_FALSE(rules.channel_request(R::kExec));
  EXPECT_TRUE(rules.door_wanted());
}

TEST(LogonCheck, NamesAndPasswords) {
  EXPECT_EQ(logon_name("tess typist  "), "TESS TYPIST");
  EXPECT_EQ(logon_name(" x"), " X");
  struct Case {
    std::optional<LogonUser> user;
    std::string_view typed;
    PasswordCheck check;
  } cases[] = {
      {LogonUser{1, "LOOM"}, "loom", PasswordCheck::kRight},
      {LogonUser{1, "LOOM"}, "LOOM ", PasswordCheck::kWrong},
      {LogonUser{1, "LOOM"}, "", PasswordCheck::kWrong},
      {LogonUser{1, ""}, "", PasswordCheck::kWrong},
      {std::nullopt, "LOOM", PasswordCheck::kWrong},
      {LogonUser{1, std::string(kSamplePassword)}, kSamplePassword, PasswordCheck::kSample},
  };
  for (const Case& c : cases) EXPECT_EQ(check_password(c.user, c.typed), c.check) << c.typed;
}

}  // namespace

}  // namespace yarnloom_board
