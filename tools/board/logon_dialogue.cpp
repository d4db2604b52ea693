#include "tools/board/logon_dialogue.h"

#include "platform/pc/telnet_line.h"
#include "tools/board/logon_check.h"

namespace yarnloom_board {

namespace {

void send(LogonDialogue& d, std::string_view text, std::string& wire_out) {
  if (d.telnet) {
    telnet_line_send(d.telnet.get(), text, wire_out);
  } else {
    wire_out += text;
  }
}

void ask_name(LogonDialogue& d, std::string& wire_out) {
  d.step = LogonStep::kName;
  d.typed.clear();
  send(d, "What is your name? ", wire_out);
}

void fail(LogonDialogue& d, std::string_view why, std::string& wire_out) {
  send(d, why, wire_out);
  d.paused = true;
  if (++d.failures >= kLogonTries) {
    send(d, "Too many tries. Goodbye.\r\n", wire_out);
    d.step = LogonStep::kHangUp;
    return;
  }
  ask_name(d, wire_out);
}

void answer_name(LogonDialogue& d, std::string& wire_out) {
  std::string name = logon_name(d.typed);
  if (name.empty()) {
    // A blank answer is a try too: a line of Enters cannot hold a node for ever.
    fail(d, "", wire_out);
    return;
  }
  // Whether the name is a caller is not said, nor looked up yet: an unknown name gets the
  // same question, the same answer and the same wait as a wrong password.
  d.name = name;
  d.step = LogonStep::kPassword;
  d.typed.clear();
  send(d, "Password? ", wire_out);
}

void answer_password(LogonDialogue& d, const FindLogonUser& find, std::string& wire_out) {
  std::optional<LogonUser> user = find(d.name);
  PasswordCheck check = check_password(user, d.typed);
  d.typed.clear();
  if (check == PasswordCheck::kWrong) {
    ++d.wrong_answers;
    d.name.clear();
    fail(d, "Wrong name or password.\r\n", wire_out);
    return;
  }
  if (check == PasswordCheck::kSample) {
    d.refused_sample_password = true;
    send(d,
         "Your password is the sample one that every new board starts with: ask the sysop for "
         "your own. Goodbye.\r\n",
         wire_out);
    d.step = LogonStep::kHangUp;
    d.paused = true;
    return;
  }
  d.user = user;
  send(d, "Welcome, " + d.name + ". Opening the door ...\r\n", wire_out);
  d.step = LogonStep::kRunDoor;
  d.paused = true;
}

void type_key(LogonDialogue& d, char c, const FindLogonUser& find, std::string& wire_out) {
  bool hidden = d.step == LogonStep::kPassword;
  std::size_t longest = hidden ? kLongestPassword : kLongestName;
  if (c == '\r' || c == '\n') {
    send(d, "\r\n", wire_out);
    if (hidden) {
      answer_password(d, find, wire_out);
    } else {
      answer_name(d, wire_out);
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
    d.paused = true;
  } else if (c == 'g' || c == 'G') {
    send(d, "G\r\nThanks for calling " + d.board_name + ". Goodbye.\r\n", wire_out);
    d.step = LogonStep::kHangUp;
  }
}

}  // namespace

void TelnetLineCloser::operator()(TelnetLine* line) const {
  telnet_line_close(line);
}

LogonDialogue logon_open(std::string_view board_name, std::string& wire_out, LogonFraming framing) {
  LogonDialogue d;
  if (framing == LogonFraming::kTelnet) d.telnet.reset(telnet_line_open(wire_out));
  d.board_name = std::string(board_name);
  send(d, "\r\nWelcome to " + d.board_name + ".\r\n\r\n", wire_out);
  ask_name(d, wire_out);
  return d;
}

LogonStep logon_receive(LogonDialogue& d, std::span<const std::uint8_t> wire,
                        const FindLogonUser& find, std::string& wire_out, std::size_t* used) {
  // One byte at a time, so that the dialogue can stop right after an answer: what follows
  // stays unread, for the door or for after a wait.
  std::size_t at = 0;
  bool paused = false;
  while (at < wire.size() && !paused) {
    std::uint8_t byte = wire[at++];
    std::string data;
    if (d.telnet) {
      if (byte == 0xFF) d.telnet_seen = true;  // IAC: the far end speaks telnet
      telnet_line_receive(d.telnet.get(), std::span(&byte, 1), data, wire_out);
    } else {
      data.push_back(static_cast<char>(byte));
    }
    for (char c : data) {
      d.paused = false;
      if (d.step == LogonStep::kName || d.step == LogonStep::kPassword) {
        type_key(d, c, find, wire_out);
        paused = d.paused;
      } else if (d.step == LogonStep::kBack) {
        choose_after_door(d, c, wire_out);
        paused = d.paused;
      } else {
        paused = true;
      }
    }
  }
  if (d.step == LogonStep::kRunDoor) {
    // The LF or NUL of the Enter that logged on would reach the door as a key of its own.
    while (at < wire.size() && (wire[at] == '\n' || wire[at] == '\0')) ++at;
  }
  if (used != nullptr) *used = at;
  return d.step;
}

void logon_take_back(LogonDialogue& d, std::string& wire_out) {
  d.step = LogonStep::kBack;
  send(d, "\r\nBack at " + d.board_name + ". (D) the door again, (G) goodbye? ", wire_out);
}

std::string board_busy_text(std::string_view board_name) {
  return "\r\n" + std::string(board_name) + ": every node is busy. Please call again later.\r\n";
}

}  // namespace yarnloom_board
