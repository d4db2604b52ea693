#include "tools/board/ssh_rules.h"

#include "tools/board/logon_check.h"

namespace yarnloom_board {

SshAuthAnswer SshCallRules::offer_password(std::string_view user_name, std::string_view password) {
  // Once in, or once told to go, nothing more is asked.
  if (let_in() || answer_ == SshAuthAnswer::kHangUp) return SshAuthAnswer::kDenied;
  if (password.empty()) return answer_ = SshAuthAnswer::kDialogue;
  std::string name = logon_name(user_name);
  // The telnet logon takes no longer name or password: one longer is no caller's.
  bool fits = !name.empty() && name.size() <= kLongestName && password.size() <= kLongestPassword;
  std::optional<LogonUser> found = fits ? find_(name) : std::nullopt;
  PasswordCheck check = check_password(found, password);
  if (check == PasswordCheck::kSample) {
    refused_sample_ = true;
    name_ = name;
    return answer_ = SshAuthAnswer::kHangUp;
  }
  if (check == PasswordCheck::kWrong) {
    ++wrong_answers_;
    return answer_ =
               wrong_answers_ >= kLogonTries ? SshAuthAnswer::kHangUp : SshAuthAnswer::kDenied;
  }
  user_ = found;
  name_ = name;
  return answer_ = SshAuthAnswer::kLoggedOn;
}

bool SshCallRules::open_channel(SshChannelType type) {
  if (!let_in() || type != SshChannelType::kSession || channel_) return false;
  channel_ = true;
  return true;
}

bool SshCallRules::channel_request(SshChannelRequest request) {
  if (!channel_) return false;
  switch (request) {
    case SshChannelRequest::kPty:
      return !shell_;
    case SshChannelRequest::kWindowChange:
      return true;
    case SshChannelRequest::kShell:
      if (shell_) return false;
      shell_ = true;
      return true;
    case SshChannelRequest::kExec:
    case SshChannelRequest::kSubsystem:
    case SshChannelRequest::kEnv:
    case SshChannelRequest::kOther:
      return false;
  }
  return false;
}

}  // namespace yarnloom_board
