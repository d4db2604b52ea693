// What an SSH client may ask once the keys are exchanged, in any order and with any bytes for
// names and passwords, as libssh hands it to the bridge: the door is reached only by a caller
// let in, on one session channel, with one shell; a connection told to go gets nothing more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/board/ssh_rules.h"

namespace yarnloom_board {

namespace {

std::optional<LogonUser> find(std::string_view name) {
  if (name == "TESS") return LogonUser{1, "LOOM"};
  if (name == "NOPASS") return LogonUser{2, ""};
  return std::nullopt;
}

// A text of the input: a length byte, then that many bytes (cut at the end).
std::string_view take_text(std::string_view& in) {
  if (in.empty()) return {};
  std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(in[0]), in.size() - 1);
  std::string_view text = in.substr(1, n);
  in.remove_prefix(1 + n);
  return text;
}

}  // namespace

}  // namespace yarnloom_board

using namespace yarnloom_board;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  SshCallRules rules(find);
  bool told_to_go = false;
  bool channel = false;
  int shells = 0;
  while (!in.empty()) {
    auto op = static_cast<std::uint8_t>(in[0]);
    in.remove_prefix(1);
    if (op % 3 == 0) {
      std::string_view user = take_text(in);
      std::string_view password = take_text(in);
      bool before = rules.let_in();
      SshAuthAnswer answer = rules.offer_password(user, password);
      if ((before || told_to_go) && answer != SshAuthAnswer::kDenied) __builtin_trap();
      if (answer == SshAuthAnswer::kHangUp) told_to_go = true;
      if (answer == SshAuthAnswer::kLoggedOn &&
          (!rules.user() || rules.user()->password != "LOOM" || rules.name() != "TESS"))
        __builtin_trap();  // only the right password logs on
      if (answer == SshAuthAnswer::kDialogue && !password.empty()) __builtin_trap();
    } else if (op % 3 == 1) {
      auto type = (op >> 2) & 1 ? SshChannelType::kOther : SshChannelType::kSession;
      bool opened = rules.open_channel(type);
      if (opened && (channel || !rules.let_in() || type != SshChannelType::kSession))
        __builtin_trap();
      channel = channel || opened;
    } else {
      auto request = static_cast<SshChannelRequest>((op >> 2) % 7);
      bool taken = rules.channel_request(request);
      if (taken && !channel) __builtin_trap();
      if (taken &&
          (request == SshChannelRequest::kExec || request == SshChannelRequest::kSubsystem ||
           request == SshChannelRequest::kEnv || request == SshChannelRequest::kOther))
        __builtin_trap();
      if (taken && request == SshChannelRequest::kShell) ++shells;
    }
    if (rules.door_wanted() && (!rules.let_in() || !channel || shells != 1)) __builtin_trap();
  }
  return 0;
}
