// The visual editor's keys: PC extended keys (0 and a scan code) and the escape sequences of
// callers' terminals turned into the control characters of the editor's key map.
#pragma once

#include <cstdint>

enum class EditorKeyKind : std::uint8_t {
  act,        // code is a key of the key map: a control character or a typed character
  leave,      // Esc on its own
  ignored,    // nothing to do
  sysop_key,  // a local key went to the sysop functions: the cursor must be placed again
};

struct EditorKey {
  EditorKeyKind kind = EditorKeyKind::ignored;
  std::uint8_t code = 0;
};

// The control character an extended key stands for, or 0 when the editor has no use for it.
std::uint8_t extended_key_action(std::uint8_t scan_code);
// What an extended key does: translated when the call is local or the key came from the
// remote caller; else a remote key is ignored and a local one goes to sysop_key.
EditorKey extended_key(std::uint8_t scan_code, bool from_remote, bool local_call);

// Waits for the next key and decodes it. After Esc each further byte is awaited for 120 ms:
// a sequence acts as the PC key it stands for or is dropped whole, nothing following leaves
// the editor, and any other key is handled as typed on its own. Local extended keys the
// editor does not use are given to sysop_key here.
EditorKey read_editor_key();
