// What an SSH caller may do, decided apart from libssh so that every order of requests can be
// tried: who is let in and how, which channels and channel requests are taken, and when the
// door is wanted. Only a shell on one session channel reaches the door; commands, subsystems
// (sftp), forwarding, agents and X11 are refused.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/board/logon_dialogue.h"

namespace yarnloom_board {

enum class SshAuthAnswer {
  kDenied,    // wrong: the client may try again
  kLoggedOn,  // name and password right: the door opens at once
  kDialogue,  // no password given: the board's logon dialogue runs inside the session
  kHangUp,    // the last try, or the refused sample password: the connection ends
};

enum class SshChannelType { kSession, kOther };

enum class SshChannelRequest {
  kPty,           // kept: the door's screen stays 80x25 whatever size the client asks
  kWindowChange,  // taken, and changes nothing for the same reason
  kShell,
  kExec,
  kSubsystem,
  kEnv,
  kOther,  // x11, agent forwarding, signals, breaks, anything newer
};

class SshCallRules {
 public:
  explicit SshCallRules(FindLogonUser find) : find_(std::move(find)) {}

  // A password offered by the password method or as the keyboard-interactive answer.
  SshAuthAnswer offer_password(std::string_view user, std::string_view password);

  bool open_channel(SshChannelType type);
  bool channel_request(SshChannelRequest request);

  // Logged on (or let through to the dialogue) and a shell asked for: the bridge connects the
  // caller to serve, once.
  bool door_wanted() const { return shell_; }
  bool logged_in() const { return answer_ == SshAuthAnswer::kLoggedOn; }
  bool let_in() const {
    return answer_ == SshAuthAnswer::kLoggedOn || answer_ == SshAuthAnswer::kDialogue;
  }
  const std::optional<LogonUser>& user() const { return user_; }
  const std::string& name() const { return name_; }
  int wrong_answers() const { return wrong_answers_; }
  bool refused_sample_password() const { return refused_sample_; }

 private:
  FindLogonUser find_;
  SshAuthAnswer answer_ = SshAuthAnswer::kDenied;
  std::optional<LogonUser> user_;
  std::string name_;
  int wrong_answers_ = 0;
  bool refused_sample_ = false;
  bool channel_ = false;
  bool shell_ = false;
};

}  // namespace yarnloom_board
