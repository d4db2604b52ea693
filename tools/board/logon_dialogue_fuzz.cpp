// A caller of `serve` before the door: any bytes (telnet commands among them) in reads of any
// size through the logon dialogue, the door run and given back whenever it logs on, and the
// failed answers counted by the pacing as serve counts them. Only the right name and
// password open the door; answers stay within their lengths; a hung-up dialogue stays so.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/board/logon_dialogue.h"
#include "tools/board/logon_pacing.h"

namespace yarnloom_board {

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

}  // namespace yarnloom_board

using namespace yarnloom_board;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t piece = data[0] % 16 + 1;
  std::string address = "10.0.0." + std::to_string(data[1] % 4);
  const FindLogonUser find = [](std::string_view name) -> std::optional<LogonUser> {
    if (same_name(name, "TESS TYPIST")) return LogonUser{1, "LOOM"};
    if (same_name(name, "NO PASSWORD")) return LogonUser{2, ""};
    if (same_name(name, "SYSOP")) return LogonUser{3, "CHANGEME"};
    return std::nullopt;
  };
  std::string wire_out;
  LogonDialogue dialogue = logon_open("The Woven Hill", wire_out);
  LogonPacing pacing;
  std::int64_t now_ms = 0;
  int wrong_before = 0;
  int door_runs = 0;
  for (std::size_t at = 2; at < size && dialogue.step != LogonStep::kHangUp;) {
    std::size_t n = size - at < piece ? size - at : piece;
    std::size_t used = 0;
    LogonStep step = logon_receive(dialogue, std::span(data + at, n), find, wire_out, &used);
    check(used <= n);
    check(used > 0 || step == LogonStep::kRunDoor || step == LogonStep::kHangUp);
    at += used;
    now_ms += 1000;
    check(dialogue.typed.size() <= kLongestPassword || dialogue.step != LogonStep::kPassword);
    check(dialogue.typed.size() <= kLongestName);
    check(dialogue.wrong_answers <= dialogue.failures);
    for (; wrong_before < dialogue.wrong_answers; ++wrong_before) {
      std::int64_t wait = note_failed_logon(pacing, address, now_ms);
      check(wait >= 0 && wait <= kLongestPaceMs);
    }
    check(pacing.addresses.size() <= kPacedAddresses);
    if (step == LogonStep::kRunDoor) {
      check(dialogue.user.has_value() && dialogue.user->record == 1);
      check(dialogue.name == "TESS TYPIST");
      logon_take_back(dialogue, wire_out);
      ++door_runs;
      if (door_runs > 64) break;
    } else if (step == LogonStep::kHangUp) {
      std::size_t hung_used = 0;
      std::uint8_t more[] = {'t', '\r', 'd', '\r'};
      check(logon_receive(dialogue, more, find, wire_out, &hung_used) == LogonStep::kHangUp);
    }
    if (wire_out.size() > (1u << 20)) wire_out.clear();
  }
  return 0;
}
