#include "tools/board/logon_dialogue.h"

#include "platform/telnet_line.h"

namespace {

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

void send(LogonDialogue& d, std::string_view text, std::string& wire_out) {
  telnet_line_send(d.telnet.get(), text, wire_out);
}

void ask_name(LogonDialogue& d, std::string& wire_out) {
  d.step = LogonStep::kName;
  d.typed.clear();
  send(d, "What is your name? ", wire_out);
}

void fail(LogonDialogue& d, std::string_view why, std::string& wire_out) {
  send(d, why, wire_out);
  if (++d.failures >= kLogonTries) {
    send(d, "Too many tries. Goodbye.\r\n", wire_out);
    d.step = LogonStep::kHangUp;
    return;
  }
  ask_name(d, wire_out);
}

void answer_name(LogonDialogue& d, const FindLogonUser& find, std::string& wire_out) {
  std::string name = upper(d.typed);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) {
    ask_name(d, wire_out);
    return;
  }
  std::optional<LogonUser> user = find(name);
  if (!user) {
    fail(d, name + " is not a caller of this board.\r\n", wire_out);
    return;
  }
  if (user->password.empty()) {
    // Anyone could give the name of a caller without a password.
    fail(d, name + " has no password here: ask the sysop for one.\r\n", wire_out);
    return;
  }
  d.user = user;
  d.name = name;
  d.step = LogonStep::kPassword;
  d.typed.clear();
  send(d, "Password? ", wire_out);
}

void answer_password(LogonDialogue& d, std::string& wire_out) {
  if (upper(d.typed) != d.user->password) {
    d.user.reset();
    d.name.clear();
    fail(d, "Wrong password.\r\n", wire_out);
    return;
  }
  send(d, "Welcome, " + d.name + ". Opening the door ...\r\n", wire_out);
  d.step = LogonStep::kRunDoor;
}

void type_key(LogonDialogue& d, char c, const FindLogonUser& find, std::string& wire_out) {
  bool hidden = d.step == LogonStep::kPassword;
  std::size_t longest = hidden ? kLongestPassword : kLongestName;
  if (c == '\r' || c == '\n') {
    send(d, "\r\n", wire_out);
    if (hidden) {
      answer_password(d, wire_out);
    } else {
      answer_name(d, find, wire_out);
    }
  } else if (c == 8 || c == 127) {
    if (!d.typed.empty()) {
      d.typed.pop_back();
      send(d, "\b \b", wire_out);
    }
  } else if (c >= 32 && c < 127 && d.typed.size() < longest) {
    d.typed += c;
    send(d, hidden ? std::string_view(".") : std::string_view(&c, 1), wire_out);
  }
}

void choose_after_door(LogonDialogue& d, char c, std::string& wire_out) {
  if (c == 'd' || c == 'D') {
    send(d, "D\r\nOpening the door ...\r\n", wire_out);
    d.step = LogonStep::kRunDoor;
  } else if (c == 'g' || c == 'G') {
    send(d, "G\r\nThanks for calling " + d.board_name + ". Goodbye.\r\n", wire_out);
    d.step = LogonStep::kHangUp;
  }
}

}  // namespace

void TelnetLineCloser::operator()(TelnetLine* line) const {
  telnet_line_close(line);
}

LogonDialogue logon_open(std::string_view board_name, std::string& wire_out) {
  LogonDialogue d;
  d.telnet.reset(telnet_line_open(wire_out));
  d.board_name = std::string(board_name);
  send(d, "\r\nWelcome to " + d.board_name + ".\r\n\r\n", wire_out);
  ask_name(d, wire_out);
  return d;
}

LogonStep logon_receive(LogonDialogue& d, std::span<const std::uint8_t> wire,
                        const FindLogonUser& find, std::string& wire_out) {
  std::string data;
  telnet_line_receive(d.telnet.get(), wire, data, wire_out);
  for (char c : data) {
    if (d.step == LogonStep::kName || d.step == LogonStep::kPassword) {
      type_key(d, c, find, wire_out);
    } else if (d.step == LogonStep::kBack) {
      choose_after_door(d, c, wire_out);
    } else {
      break;  // what follows is for the door, or for no one
    }
  }
  return d.step;
}

void logon_take_back(LogonDialogue& d, std::string& wire_out) {
  d.step = LogonStep::kBack;
  send(d, "\r\nBack at " + d.board_name + ". (D) the door again, (G) goodbye? ", wire_out);
}

std::string board_busy_text(std::string_view board_name) {
  return "\r\n" + std::string(board_name) + ": every node is busy. Please call again later.\r\n";
}
