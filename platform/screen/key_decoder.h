// Host terminal input to PC keys: xterm/VT sequences become the BIOS keyboard's
// (0, scan code) pairs, UTF-8 characters become CP437 bytes.
//
// Contract: keys are appended to `keys` as the BIOS would give them: an ASCII key as its
// code, an extended key as 0 followed by its scan code. Understood: F1-F12 with Shift, Ctrl
// and Alt (xterm, VT220, the Linux console's ESC [ [ A-E), Shift-F3 to Shift-F10 as the
// Linux console and rxvt send them (ESC [ 25 ~ to ESC [ 34 ~), the cursor keys, Home, End,
// PgUp, PgDn, Ins and Del (also with Ctrl and Alt), Shift-Tab, Alt with a letter, a digit,
// "-" or "=", and the keypad in application mode. DEL (7Fh) is the Backspace key (08h),
// NUL (Ctrl-@) the BIOS's Ctrl-2 (0, 03h).
// Sequences it does not know are dropped whole; a character with no CP437 glyph is dropped.
// An unfinished sequence waits for more bytes, or for kEscDelayMs: then its ESC is the Esc
// key and the bytes after it are keys of their own.
//
// Alt with a letter comes in two forms. ESC and the letter (xterm's metaSendsEscape, tmux, the
// Linux console) is always Alt. The letter with its 8th bit set (xterm's default meta key: Alt-i
// types U+00E9, sent as one UTF-8 character, or as the byte E9h in an 8-bit locale) is Alt only
// with eight_bit_alt: it is the same character as a typed accented letter, so a sysop whose
// keyboard types those letters turns it off and uses the ESC form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::int64_t kEscDelayMs = 25;

struct KeyDecoder {
  // The Linux console (TERM=linux) sends Shift-F1 and Shift-F2 as ESC [ 23 ~ and ESC [ 24 ~,
  // the codes of F11 and F12 elsewhere, and its F11 and F12 keys send the same: there they are
  // Shift-F1 and Shift-F2, which the sysop needs, while F11 and F12 have no use in a door.
  bool linux_console = false;
  // U+00C1-U+00DA and U+00E1-U+00FA (and those bytes alone) are Alt with A-Z.
  bool eight_bit_alt = false;
  std::string pending;  // an unfinished escape sequence or UTF-8 character
  std::int64_t pending_since_ms = 0;
};

// Decodes the bytes that arrived at now_ms.
void key_decoder_feed(KeyDecoder& decoder, std::string_view bytes, std::int64_t now_ms,
                      std::string& keys);
// Delivers an unfinished sequence that has waited kEscDelayMs by now_ms.
void key_decoder_expire(KeyDecoder& decoder, std::int64_t now_ms, std::string& keys);
