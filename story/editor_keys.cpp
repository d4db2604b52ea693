#include "story/editor_keys.h"

#include <array>
#include <utility>

#include "kit/call/sysop_keys.h"
#include "kit/console/input.h"
#include "kit/console/output.h"

namespace {

constexpr std::uint8_t kEsc = 27;
// A lone Esc leaves the editor when nothing follows it within this time.
constexpr std::int32_t kEscapeWaitMs = 120;

// Scan code, control character.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 12> kExtendedKeys = {{
    {71, 23},  // Home: start of line
    {72, 5},   // Up
    {73, 18},  // PgUp
    {75, 19},  // Left
    {77, 4},   // Right
    {79, 16},  // End: end of line
    {80, 24},  // Down
    {81, 3},   // PgDn
    {82, 22},  // Ins: toggle insert
    {83, 7},   // Del: delete character
    {115, 1},  // Ctrl-Left: word left
    {116, 6},  // Ctrl-Right: word right
}};

// Final key of ESC [ x, ESC O x or ESC [ O x, control character.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 10> kEscapeFinals = {{
    {'A', 5},   // up
    {'B', 24},  // down
    {'C', 4},   // right
    {'D', 19},  // left
    {'H', 23},  // start of line
    {'K', 16},  // end of line
    {'R', 16},  // end of line
    {'n', 22},  // toggle insert
    {'q', 3},   // page down
    {'r', 18},  // page up
}};

template <std::size_t N>
std::uint8_t look_up(const std::array<std::pair<std::uint8_t, std::uint8_t>, N>& table,
                     std::uint8_t key) {
  for (const auto& [from, to] : table) {
    if (from == key) return to;
  }
  return 0;
}

EditorKey act(std::uint8_t code) {
  return EditorKey{EditorKeyKind::act, code};
}

// The scan code follows the 0 byte from the same source.
EditorKey read_extended_key() {
  std::uint8_t scan_code = get_key();
  if (input.call_ended) return EditorKey{};
  return extended_key(scan_code, input.remote_key, console.local);
}

// A key as the key map takes it: an Esc leaves, a 0 starts an extended key.
EditorKey plain_key(std::uint8_t key) {
  if (key == kEsc) return EditorKey{EditorKeyKind::leave, 0};
  if (key == 0) return read_extended_key();
  return act(key);
}

}  // namespace

std::uint8_t extended_key_action(std::uint8_t scan_code) {
  return look_up(kExtendedKeys, scan_code);
}

std::uint8_t escape_final_action(std::uint8_t final_key) {
  return look_up(kEscapeFinals, final_key);
}

EditorKey extended_key(std::uint8_t scan_code, bool from_remote, bool local_call) {
  if (local_call || from_remote) {
    std::uint8_t action = extended_key_action(scan_code);
    if (action != 0) return act(action);
    if (from_remote && !local_call) return EditorKey{};
  }
  sysop_key(scan_code);
  return EditorKey{EditorKeyKind::sysop_key, 0};
}

EditorKey read_editor_key() {
  // Once the call has ended every wait answers at once with a code that is no key.
  std::uint8_t key = get_key();
  if (input.call_ended) return EditorKey{};
  if (key != kEsc) return plain_key(key);
  key = get_key_timed(kEscapeWaitMs);
  if (input.call_ended) return EditorKey{};
  if (key == kKeyNone) return EditorKey{EditorKeyKind::leave, 0};
  if (key == '[') key = get_key();
  if (key == 'O' && !input.call_ended) key = get_key();
  if (input.call_ended) return EditorKey{};
  std::uint8_t action = escape_final_action(key);
  return action != 0 ? act(action) : plain_key(key);
}
