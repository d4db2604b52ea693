#include "kit/console/escape_keys.h"
#include "kit/board/call_state.h"

#include <array>
#include <utility>

namespace lintel {

namespace {

constexpr bool is_parameter(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
constexpr bool is_intermediate(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
constexpr bool is_final(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

// The key of a bare final letter, after ESC [, ESC O or ESC [ O. Besides the cursor keys,
// xterm's Home and End (H, F), older terminals' End (K, R), keypad "." (n) and keypad 1
// and 2 (q, r) as the old key map took them.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 11> kLetterKeys = {{
    {'A', kScanUp},
    {'B', kScanDown},
    {'C', kScanRight},
    {'D', kScanLeft},
    {'H', kScanHome},
    {'F', kScanEnd},
    {'K', kScanEnd},
    {'R', kScanEnd},
    {'n', kScanIns},
    {'q', kScanPgDn},
    {'r', kScanPgUp},
}};

// ESC [ n ~ for n = 1 to 8: VT220 and the Linux console (1 to 6), rxvt (7, 8).
constexpr std::array<std::uint8_t, 9> kTildeKeys = {
    0, kScanHome, kScanIns, kScanDel, kScanEnd, kScanPgUp, kScanPgDn, kScanHome, kScanEnd,
};

std::uint8_t letter_key(std::uint8_t final) {
  for (const auto& [letter, scan] : kLetterKeys) {
    if (letter == final) return scan;
  }
  return 0;
}

// Parameters of the form "n" or "n;m" (a missing n counts as 1, a missing m as no modifier);
// false for anything else, such as a private marker or a third number.
bool key_parameters(std::string_view p, int& n, int& modifier) {
  n = 0;
  modifier = 1;
  std::size_t i = 0;
  bool any = false;
  for (; i < p.size() && p[i] >= '0' && p[i] <= '9'; ++i, any = true) {
    if (n < 1000) n = n * 10 + (p[i] - '0');
  }
  if (!any) n = 1;
  if (i == p.size()) return true;
  if (p[i] != ';') return false;
  modifier = 0;
  for (++i; i < p.size() && p[i] >= '0' && p[i] <= '9'; ++i) {
    if (modifier < 1000) modifier = modifier * 10 + (p[i] - '0');
  }
  return i == p.size();
}

// xterm's modified keys, ESC [ 1 ; m x (m = 1 + 1 shift, 2 alt, 4 ctrl): Ctrl-Left and
// Ctrl-Right are the PC's keys of that name; every other modified key acts as the key itself.
std::uint8_t modified_letter_key(std::uint8_t final, int modifier) {
  bool ctrl = modifier >= 2 && ((modifier - 1) & 4) != 0;
  if (ctrl && final == 'C') return kScanCtrlRight;
  if (ctrl && final == 'D') return kScanCtrlLeft;
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
      return letter_key(final);
    default:
      return 0;
  }
}

std::uint8_t csi_key(const EscapeSequence& s) {
  if (s.intermediates) return 0;
  if (s.parameters.empty() && s.final != '~') return letter_key(s.final);
  int n = 0;
  int modifier = 1;
  if (!key_parameters(s.parameters.view(), n, modifier)) return 0;
  if (s.final == '~') {
    return n < static_cast<int>(kTildeKeys.size()) ? kTildeKeys[n] : 0;
  }
  return n == 1 ? modified_letter_key(s.final, modifier) : 0;
}

EscapeProgress finish(EscapeSequence& s, std::uint8_t final) {
  s.final = final;
  return EscapeProgress::complete;
}

EscapeProgress step(EscapeSequence& s, std::uint8_t b) {
  switch (s.stage) {
    case EscapeStage::introducer:
      if (b == '[') {
        s.stage = EscapeStage::csi_start;
      } else if (b == 'O') {
        s.stage = EscapeStage::ss3;
      } else {
        return EscapeProgress::not_sequence;
      }
      return EscapeProgress::more;
    case EscapeStage::csi_start:
      if (b == '[') {
        s.stage = EscapeStage::linux_final;
        return EscapeProgress::more;
      }
      if (b == 'O') {
        s.stage = EscapeStage::ss3;
        return EscapeProgress::more;
      }
      s.stage = EscapeStage::csi_parameters;
      [[fallthrough]];
    case EscapeStage::csi_parameters:
      if (is_parameter(b)) {
        s.parameters.push_back(b);
        return EscapeProgress::more;
      }
      [[fallthrough]];
    case EscapeStage::csi_intermediates:
      if (is_intermediate(b)) {
        s.stage = EscapeStage::csi_intermediates;
        s.intermediates = true;
        return EscapeProgress::more;
      }
      return is_final(b) ? finish(s, b) : EscapeProgress::broken;
    case EscapeStage::ss3:
      if (is_parameter(b)) {  // older xterms put a modifier here: ESC O 5 C
        s.parameters.push_back(b);
        return EscapeProgress::more;
      }
      return is_final(b) ? finish(s, b) : EscapeProgress::broken;
    case EscapeStage::linux_final:
      return is_final(b) ? finish(s, b) : EscapeProgress::broken;
  }
  return EscapeProgress::broken;
}

}  // namespace

EscapeProgress escape_feed(EscapeSequence& sequence, std::uint8_t byte) {
  ++sequence.length;
  EscapeProgress progress = step(sequence, byte);
  if (progress == EscapeProgress::more && sequence.length >= kEscapeSequenceMax) {
    sequence.final = 0;  // cut off: it stands for no key
    return EscapeProgress::complete;
  }
  return progress;
}

std::uint8_t escape_scan_code(const EscapeSequence& sequence) {
  if (sequence.final == 0) return 0;
  switch (sequence.stage) {
    case EscapeStage::csi_parameters:
    case EscapeStage::csi_intermediates:
      return csi_key(sequence);
    case EscapeStage::ss3:
      return sequence.parameters.empty() ? letter_key(sequence.final) : 0;
    default:  // the Linux console's F1 to F5
      return 0;
  }
}

EscapeRead read_after_escape() {
  EscapeSequence sequence;
  for (;;) {
    std::uint8_t key = get_key_timed(kEscapeWaitMs);
    if (call_state.call_ended) return EscapeRead{AfterEscape::sequence, 0, kKeyCallEnded};
    if (key == kKeyNone) {
      // A sequence that stops short is dropped all the same.
      if (sequence.length == 0) return EscapeRead{AfterEscape::alone, 0, kKeyNone};
      return EscapeRead{AfterEscape::sequence, 0, kKeyNone};
    }
    switch (escape_feed(sequence, key)) {
      case EscapeProgress::more:
        break;
      case EscapeProgress::complete:
        return EscapeRead{AfterEscape::sequence, escape_scan_code(sequence), kKeyNone};
      case EscapeProgress::not_sequence:
        return EscapeRead{AfterEscape::key, 0, key};
      case EscapeProgress::broken:
        return EscapeRead{AfterEscape::sequence, 0, key};
    }
  }
}

}  // namespace lintel
