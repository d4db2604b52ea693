// What the board says to a caller of `serve` before and after the door: the name, the
// password, and the choice after the door has given the caller back. It does no I/O: the
// caller's bytes go in as read from the socket (telnet framing and all), the board's answer
// comes out as bytes to write.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct TelnetLine;

namespace yarnloom_board {

// The USERS record a caller logs on as: its number from 1, and the password it holds. The
// password is asked for whatever the name, and only then is the name looked up: an unknown
// name, a record without a password and a wrong password get one answer.
struct LogonUser {
  std::uint16_t record = 0;
  std::string password;  // as stored (upper case); empty when the record has none
};

// Looks a caller up by name (no record numbers: a caller must know a name).
using FindLogonUser = std::function<std::optional<LogonUser>(std::string_view name)>;

enum class LogonStep {
  kName,      // reading the caller's name
  kPassword,  // reading the password of the name given
  kRunDoor,   // logged on: the door is to run for `record`
  kBack,      // the door gave the caller back: D runs it again, G logs off
  kHangUp,    // the board has said goodbye; the call ends once the output has gone
};

struct TelnetLineCloser {
  void operator()(TelnetLine* line) const;
};

struct LogonDialogue {
  std::unique_ptr<TelnetLine, TelnetLineCloser> telnet;  // none on a bridged line
  std::string board_name;
  LogonStep step = LogonStep::kName;
  std::string typed;
  int failures = 0;       // answers that failed, a blank name among them
  int wrong_answers = 0;  // names and passwords that did not match
  bool refused_sample_password = false;
  bool telnet_seen = false;       // the far end has sent a telnet command
  bool paused = false;            // the last key ended an answer that failed or logged on
  std::optional<LogonUser> user;  // once logged on
  std::string name;               // the name given, upper case
};

inline constexpr int kLogonTries = 3;
inline constexpr std::size_t kLongestName = 25;
inline constexpr std::size_t kLongestPassword = 12;

// How the caller's bytes arrive: telnet on serve's own port, plain bytes through a bridge
// (the web page, SSH), which has framed them already.
enum class LogonFraming { kTelnet, kPlain };

// A new dialogue: the telnet negotiation (telnet framing only), the greeting and the name
// prompt go to wire_out.
LogonDialogue logon_open(std::string_view board_name, std::string& wire_out,
                         LogonFraming framing = LogonFraming::kTelnet);

// Takes what the caller sent; what the board answers is appended to wire_out. Gives the
// step the dialogue is at afterwards. It stops right after an answer that failed, logged on,
// was refused or chose the door: *used (when given) is how many bytes of wire it took, and
// the rest is the caller's type-ahead, for the door or for after the board's wait.
LogonStep logon_receive(LogonDialogue& dialogue, std::span<const std::uint8_t> wire,
                        const FindLogonUser& find, std::string& wire_out,
                        std::size_t* used = nullptr);

// The door has ended with the caller still on line: the board takes the call back.
void logon_take_back(LogonDialogue& dialogue, std::string& wire_out);

// The text a caller beyond the last node is given before the line is closed.
std::string board_busy_text(std::string_view board_name);

}  // namespace yarnloom_board
