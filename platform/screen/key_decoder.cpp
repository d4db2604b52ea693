#include "platform/screen/key_decoder.h"

#include <array>
#include <cstddef>

#include "platform/screen/cp437.h"

namespace {

constexpr char kEsc = 0x1B;

// Scan codes of one extended key without and with a modifier. Shift leaves the cursor
// keys as they are on the PC.
struct ExtendedKey {
  std::uint8_t plain;
  std::uint8_t shift;
  std::uint8_t ctrl;
  std::uint8_t alt;
};

constexpr std::array<ExtendedKey, 12> kFunctionKeys = {{
    {0x3B, 0x54, 0x5E, 0x68},
    {0x3C, 0x55, 0x5F, 0x69},
    {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C},
    {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E},
    {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71},
    {0x85, 0x87, 0x89, 0x8B},
    {0x86, 0x88, 0x8A, 0x8C},
}};

constexpr ExtendedKey kHome = {0x47, 0x47, 0x77, 0x97};
constexpr ExtendedKey kUp = {0x48, 0x48, 0x8D, 0x98};
constexpr ExtendedKey kPgUp = {0x49, 0x49, 0x84, 0x99};
constexpr ExtendedKey kLeft = {0x4B, 0x4B, 0x73, 0x9B};
constexpr ExtendedKey kRight = {0x4D, 0x4D, 0x74, 0x9D};
constexpr ExtendedKey kEnd = {0x4F, 0x4F, 0x75, 0x9F};
constexpr ExtendedKey kDown = {0x50, 0x50, 0x91, 0xA0};
constexpr ExtendedKey kPgDn = {0x51, 0x51, 0x76, 0xA1};
constexpr ExtendedKey kIns = {0x52, 0x52, 0x92, 0xA2};
constexpr ExtendedKey kDel = {0x53, 0x53, 0x93, 0xA3};
constexpr std::uint8_t kShiftTab = 0x0F;

// ESC [ n ~ for n = 1 to 34 (VT220 and xterm); a zero plain code means no key. 25 to 34 are
// the VT220's F13 to F20, which the Linux console and rxvt send for Shift-F3 to Shift-F10.
constexpr ExtendedKey shifted(const ExtendedKey& key) {
  return {key.shift, key.shift, key.ctrl, key.alt};
}

constexpr std::array<ExtendedKey, 35> kTildeKeys = {{
    {},
    kHome,
    kIns,
    kDel,
    kEnd,
    kPgUp,
    kPgDn,
    kHome,
    kEnd,
    {},
    {},
    kFunctionKeys[0],
    kFunctionKeys[1],
    kFunctionKeys[2],
    kFunctionKeys[3],
    kFunctionKeys[4],
    {},
    kFunctionKeys[5],
    kFunctionKeys[6],
    kFunctionKeys[7],
    kFunctionKeys[8],
    kFunctionKeys[9],
    {},
    kFunctionKeys[10],
    kFunctionKeys[11],
    shifted(kFunctionKeys[2]),
    shifted(kFunctionKeys[3]),
    {},
    shifted(kFunctionKeys[4]),
    shifted(kFunctionKeys[5]),
    {},
    shifted(kFunctionKeys[6]),
    shifted(kFunctionKeys[7]),
    shifted(kFunctionKeys[8]),
    shifted(kFunctionKeys[9]),
}};

// What the Linux console means by ESC [ 23 ~ and ESC [ 24 ~.
constexpr ExtendedKey kLinuxConsoleShiftF1 = shifted(kFunctionKeys[0]);
constexpr ExtendedKey kLinuxConsoleShiftF2 = shifted(kFunctionKeys[1]);

// The key of ESC [ n ~; nullptr if none.
const ExtendedKey* tilde_key(int n, bool linux_console) {
  if (linux_console && n == 23) return &kLinuxConsoleShiftF1;
  if (linux_console && n == 24) return &kLinuxConsoleShiftF2;
  if (n <= 0 || n >= static_cast<int>(kTildeKeys.size()) || kTildeKeys[n].plain == 0) {
    return nullptr;
  }
  return &kTildeKeys[n];
}

// Alt with a letter: the scan code of the letter's key.
constexpr std::array<std::uint8_t, 26> kAltLetters = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // a-m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // n-z
};

// Keypad keys in application mode: ESC O j to ESC O y.
constexpr std::string_view kKeypadApplication = "*+,-./0123456789";

// The key of a final letter of ESC [ ... or ESC O ...; nullptr if none.
const ExtendedKey* letter_key(char final) {
  switch (final) {
    case 'A':
      return &kUp;
    case 'B':
      return &kDown;
    case 'C':
      return &kRight;
    case 'D':
      return &kLeft;
    case 'H':
      return &kHome;
    case 'F':
      return &kEnd;
    case 'P':
      return &kFunctionKeys[0];
    case 'Q':
      return &kFunctionKeys[1];
    case 'R':
      return &kFunctionKeys[2];
    case 'S':
      return &kFunctionKeys[3];
    default:
      return nullptr;
  }
}

void push_scan(std::uint8_t scan, std::string& keys) {
  keys.push_back('\0');
  keys.push_back(static_cast<char>(scan));
}

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl). Ctrl wins over Alt over Shift.
void push_extended(const ExtendedKey& key, int modifier, std::string& keys) {
  int bits = modifier > 1 ? modifier - 1 : 0;
  std::uint8_t scan = key.plain;
  if (bits & 4) {
    scan = key.ctrl;
  } else if (bits & 2) {
    scan = key.alt;
  } else if (bits & 1) {
    scan = key.shift;
  }
  push_scan(scan, keys);
}

// Alt with a plain character; false when the PC has no such key.
bool push_alt(char ch, std::string& keys) {
  if (ch >= 'a' && ch <= 'z') {
    push_scan(kAltLetters[ch - 'a'], keys);
  } else if (ch >= 'A' && ch <= 'Z') {
    push_scan(kAltLetters[ch - 'A'], keys);
  } else if (ch >= '1' && ch <= '9') {
    push_scan(static_cast<std::uint8_t>(0x78 + (ch - '1')), keys);
  } else if (ch == '0') {
    push_scan(0x81, keys);
  } else if (ch == '-') {
    push_scan(0x82, keys);
  } else if (ch == '=') {
    push_scan(0x83, keys);
  } else {
    return false;
  }
  return true;
}

// A letter with the 8th bit set, as xterm's meta key sends it: Alt with the letter. False for
// every other character.
bool push_eight_bit_alt(std::uint32_t ch, std::string& keys) {
  if (ch < 0x80 || ch > 0xFF) return false;
  char letter = static_cast<char>(ch & 0x7F);
  bool is_letter = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
  return is_letter && push_alt(letter, keys);
}

enum class Parse { kDone, kIncomplete };

struct Step {
  Parse parse;
  std::size_t length;  // bytes consumed when done
};

constexpr Step kIncomplete = {Parse::kIncomplete, 0};

// ESC [ parameters final. `s` starts at the ESC.
Step parse_csi(std::string_view s, bool linux_console, std::string& keys) {
  if (s.size() < 3) return kIncomplete;
  if (s[2] == '[') {  // Linux console: ESC [ [ A to E are F1 to F5
    if (s.size() < 4) return kIncomplete;
    if (s[3] >= 'A' && s[3] <= 'E') push_extended(kFunctionKeys[s[3] - 'A'], 1, keys);
    return {Parse::kDone, 4};
  }
  std::array<int, 2> params = {0, 0};
  int param_index = 0;
  std::size_t i = 2;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      if (param_index < 2 && params[param_index] < 1000) {
        params[param_index] = params[param_index] * 10 + (c - '0');
      }
    } else if (c == ';') {
      ++param_index;
    } else if (c >= 0x20 && c <= 0x3F) {
      // other parameter and intermediate bytes: not in any key we know
      param_index = 2;
    } else {
      break;
    }
  }
  if (i == s.size()) return kIncomplete;
  char final = s[i];
  std::size_t length = i + 1;
  if (final < 0x40 || final > 0x7E) return {Parse::kDone, i};  // broken: drop what came
  if (param_index >= 2) return {Parse::kDone, length};
  int modifier = params[1];
  if (final == '~') {
    if (const ExtendedKey* key = tilde_key(params[0], linux_console)) {
      push_extended(*key, modifier, keys);
    }
  } else if (final == 'Z') {
    push_scan(kShiftTab, keys);
  } else if (const ExtendedKey* key = letter_key(final)) {
    push_extended(*key, modifier, keys);
  }
  return {Parse::kDone, length};
}

// ESC O [modifier] final: VT100 function keys, application cursor keys and keypad.
Step parse_ss3(std::string_view s, std::string& keys) {
  if (s.size() < 3) return kIncomplete;
  std::size_t i = 2;
  int modifier = 1;
  if (s[i] >= '1' && s[i] <= '9') {
    modifier = s[i] - '0';
    ++i;
    if (s.size() < 4) return kIncomplete;
  }
  char final = s[i];
  if (const ExtendedKey* key = letter_key(final)) {
    push_extended(*key, modifier, keys);
  } else if (final == 'M') {
    keys.push_back('\r');
  } else if (final >= 'j' && final <= 'y') {
    keys.push_back(kKeypadApplication[final - 'j']);
  }
  return {Parse::kDone, i + 1};
}

Step parse_escape(std::string_view s, bool linux_console, std::string& keys) {
  if (s.size() < 2) return kIncomplete;
  char next = s[1];
  if (next == '[') return parse_csi(s, linux_console, keys);
  if (next == 'O') return parse_ss3(s, keys);
  if (push_alt(next, keys)) return {Parse::kDone, 2};
  // Esc followed by anything else is the Esc key; the rest is read afresh.
  keys.push_back(kEsc);
  return {Parse::kDone, 1};
}

// A byte of 80h or more that begins no UTF-8 character: an 8-bit meta letter, or dropped.
Step lone_high_byte(unsigned char byte, bool eight_bit_alt, std::string& keys) {
  if (eight_bit_alt) push_eight_bit_alt(byte, keys);
  return {Parse::kDone, 1};
}

// One UTF-8 character. `s` starts at its lead byte.
Step parse_utf8(std::string_view s, bool eight_bit_alt, std::string& keys) {
  auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead >= 0xF8) return lone_high_byte(lead, eight_bit_alt, keys);
  char32_t ch = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return kIncomplete;
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) {
      if (i == 1) return lone_high_byte(lead, eight_bit_alt, keys);
      return {Parse::kDone, i};  // broken: drop what came
    }
    ch = (ch << 6) | (c & 0x3F);
  }
  // An overlong form is not UTF-8; read as a character, C0 80 would be a lone NUL, which the
  // door takes for the first half of an extended key.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kShortest[length]) return {Parse::kDone, length};
  if (eight_bit_alt && push_eight_bit_alt(ch, keys)) return {Parse::kDone, length};
  int byte = unicode_to_cp437(ch);
  if (byte >= 0) keys.push_back(static_cast<char>(byte));
  return {Parse::kDone, length};
}

// Decodes the pending bytes up to the first unfinished sequence.
void decode_pending(KeyDecoder& decoder, std::int64_t now_ms, std::string& keys) {
  std::string_view s = decoder.pending;
  std::size_t pos = 0;
  while (pos < s.size()) {
    char c = s[pos];
    Step step{Parse::kDone, 1};
    if (c == kEsc) {
      step = parse_escape(s.substr(pos), decoder.linux_console, keys);
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      step = parse_utf8(s.substr(pos), decoder.eight_bit_alt, keys);
    } else if (c == 0x7F) {
      keys.push_back('\b');
    } else if (c == '\0') {
      // Ctrl-@ (Ctrl-Space): alone, a 0 would take the next key for its scan code. The BIOS
      // gives that key as Ctrl-2, 0 and scan code 03h.
      push_scan(0x03, keys);
    } else {
      keys.push_back(c);
    }
    if (step.parse == Parse::kIncomplete) break;
    pos += step.length;
  }
  if (pos > 0) {
    decoder.pending.erase(0, pos);
    decoder.pending_since_ms = now_ms;
  }
}

}  // namespace

void key_decoder_feed(KeyDecoder& decoder, std::string_view bytes, std::int64_t now_ms,
                      std::string& keys) {
  if (decoder.pending.empty()) decoder.pending_since_ms = now_ms;
  decoder.pending.append(bytes);
  decode_pending(decoder, now_ms, keys);
}

void key_decoder_expire(KeyDecoder& decoder, std::int64_t now_ms, std::string& keys) {
  while (!decoder.pending.empty() && now_ms - decoder.pending_since_ms >= kEscDelayMs) {
    std::int64_t since = decoder.pending_since_ms;
    // An unfinished sequence starts with ESC (the Esc key); an unfinished UTF-8
    // character is an 8-bit meta letter or dropped.
    auto first = static_cast<unsigned char>(decoder.pending[0]);
    if (first == kEsc) {
      keys.push_back(kEsc);
    } else if (decoder.eight_bit_alt) {
      push_eight_bit_alt(first, keys);
    }
    decoder.pending.erase(0, 1);
    decode_pending(decoder, since, keys);
  }
}
