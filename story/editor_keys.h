// The visual editor's keys: PC extended keys (0 and a scan code) and the escape sequences of
// callers' terminals turned into the control characters of the editor's key map.
#pragma once

#include <cstdint>

namespace yarnloom {

enum class EditorKeyKind : std::uint8_t {
  act,        // code is a key of the key map: a control character or a typed character
  leave,      // Esc on its own
  ignored,    // nothing to do
  sysop_key,  // a local key went to the sysop functions: the cursor must be placed again
};

// The editor's key map: the control character a caller types for each action (Ctrl-A is 1,
// Ctrl-Z 26). PC keys and escape sequences are turned into the same codes.
enum EditorAction : std::uint8_t {
  kEditWordLeft = 1,      // Ctrl-A
  kEditReformat = 2,      // Ctrl-B: reformat the paragraph
  kEditPageDown = 3,      // Ctrl-C
  kEditRight = 4,         // Ctrl-D
  kEditUp = 5,            // Ctrl-E
  kEditWordRight = 6,     // Ctrl-F
  kEditDeleteChar = 7,    // Ctrl-G
  kEditBackspace = 8,     // Ctrl-H
  kEditTab = 9,           // Ctrl-I
  kEditJoinLines = 10,    // Ctrl-J
  kEditRedraw = 12,       // Ctrl-L
  kEditEnter = 13,        // Ctrl-M
  kEditSplitLine = 14,    // Ctrl-N
  kEditEndOfLine = 16,    // Ctrl-P
  kEditPageUp = 18,       // Ctrl-R
  kEditLeft = 19,         // Ctrl-S
  kEditDeleteWord = 20,   // Ctrl-T
  kEditLeave = 21,        // Ctrl-U: leave the editor
  kEditInsert = 22,       // Ctrl-V: toggle insert
  kEditStartOfLine = 23,  // Ctrl-W
  kEditDown = 24,         // Ctrl-X
  kEditDeleteLine = 25,   // Ctrl-Y
  kEditHelp = 26,         // Ctrl-Z
  kEditDelete = 127,      // Del as a character: a backspace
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

}  // namespace yarnloom
