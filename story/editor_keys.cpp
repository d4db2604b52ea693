#include "story/editor_keys.h"

#include <array>
#include <utility>

#include "kit/board/call_state.h"
#include "kit/call/sysop_keys.h"
#include "kit/console/escape_keys.h"
#include "kit/console/input.h"
#include "kit/console/output.h"

namespace yarnloom {

using namespace lintel;

namespace {

// PC key, the action it stands for.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 12> kExtendedKeys = {{
    {kScanHome, kEditStartOfLine},
    {kScanUp, kEditUp},
    {kScanPgUp, kEditPageUp},
    {kScanLeft, kEditLeft},
    {kScanRight, kEditRight},
    {kScanEnd, kEditEndOfLine},
    {kScanDown, kEditDown},
    {kScanPgDn, kEditPageDown},
    {kScanIns, kEditInsert},
    {kScanDel, kEditDeleteChar},
    {kScanCtrlLeft, kEditWordLeft},
    {kScanCtrlRight, kEditWordRight},
}};

EditorKey act(std::uint8_t code) {
  return EditorKey{EditorKeyKind::act, code};
}

// The scan code follows the 0 byte from the same source.
EditorKey read_extended_key() {
  std::uint8_t scan_code = get_key();
  if (call_state.call_ended) return EditorKey{};
  return extended_key(scan_code, input_state.remote_key, call_state.local);
}

// A key as the key map takes it: an Esc leaves, a 0 starts an extended key.
EditorKey plain_key(std::uint8_t key) {
  if (key == kEscKey) return EditorKey{EditorKeyKind::leave, 0};
  if (key == 0) return read_extended_key();
  return act(key);
}

// A sequence stands for a key of the map or for nothing; it never reaches the sysop's keys.
EditorKey sequence_key(std::uint8_t scan_code) {
  std::uint8_t action = extended_key_action(scan_code);
  return action != 0 ? act(action) : EditorKey{};
}

}  // namespace

std::uint8_t extended_key_action(std::uint8_t scan_code) {
  for (const auto& [scan, action] : kExtendedKeys) {
    if (scan == scan_code) return action;
  }
  return 0;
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
  if (call_state.call_ended) return EditorKey{};
  if (key != kEscKey) return plain_key(key);
  EscapeRead after = read_after_escape();
  if (call_state.call_ended) return EditorKey{};
  switch (after.kind) {
    case AfterEscape::alone:
      return EditorKey{EditorKeyKind::leave, 0};
    case AfterEscape::key:
      return plain_key(after.key);  // Esc and a letter types the letter; Esc Esc leaves
    case AfterEscape::sequence:
      // A byte that broke the sequence off is a key of its own.
      if (after.key != kKeyNone) return plain_key(after.key);
      return sequence_key(after.scan_code);
  }
  return EditorKey{};
}

}  // namespace yarnloom
