// Keys that callers' terminals send as escape sequences (xterm, VT220, PuTTY, tmux and screen,
// the Linux console): ESC [ parameters intermediates final, ESC O final, the older ESC [ O final
// and the Linux console's ESC [ [ final. A sequence is read whole and stands for the PC key of
// the same name, or for none; either way none of its bytes is taken as typed text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/console/input.h"
#include "kit/util/text.h"

namespace lintel {

// PC scan codes of the keys that sequences stand for.
constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanUp = 72;
constexpr std::uint8_t kScanPgUp = 73;
constexpr std::uint8_t kScanLeft = 75;
constexpr std::uint8_t kScanRight = 77;
constexpr std::uint8_t kScanEnd = 79;
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanPgDn = 81;
constexpr std::uint8_t kScanIns = 82;
constexpr std::uint8_t kScanDel = 83;
constexpr std::uint8_t kScanCtrlLeft = 115;
constexpr std::uint8_t kScanCtrlRight = 116;

constexpr std::uint8_t kEscKey = 27;
// How long each byte after an Esc is waited for; a lone Esc is the Esc key after that.
constexpr std::int32_t kEscapeWaitMs = 120;
// The most bytes read after the ESC: a longer sequence ends there, dropped, so a stream that
// never sends a final byte cannot hold the reader.
constexpr std::size_t kEscapeSequenceMax = 16;

enum class EscapeStage : std::uint8_t {
  introducer,         // the byte after ESC: "[" or "O" begins a sequence
  csi_start,          // after ESC [
  csi_parameters,     // parameter bytes 30h-3Fh
  csi_intermediates,  // intermediate bytes 20h-2Fh
  ss3,                // after ESC O or ESC [ O: an optional parameter, then the final
  linux_final,        // after ESC [ [: the final of the Linux console's F1 to F5
};

// One sequence as it is read, a byte at a time.
struct EscapeSequence {
  EscapeStage stage = EscapeStage::introducer;
  std::size_t length = 0;  // bytes after the ESC so far
  Text<kEscapeSequenceMax> parameters;
  bool intermediates = false;
  std::uint8_t final = 0;  // 0 while unfinished, and for a sequence cut off at the limit
};

enum class EscapeProgress : std::uint8_t {
  more,          // the sequence goes on
  complete,      // the sequence is whole (or cut off at kEscapeSequenceMax): drop it or act
  not_sequence,  // the byte after ESC begins no sequence: it is a key of its own
  broken,        // the byte cannot belong to the sequence, which is dropped: a key of its own
};

EscapeProgress escape_feed(EscapeSequence& sequence, std::uint8_t byte);
// The scan code of the PC key a complete sequence stands for; 0 for none.
std::uint8_t escape_scan_code(const EscapeSequence& sequence);

enum class AfterEscape : std::uint8_t {
  alone,     // nothing followed within kEscapeWaitMs: the Esc key
  key,       // the key after ESC begins no sequence: Esc, then that key
  sequence,  // a sequence was read, whole or not; none of it is a key
};

struct EscapeRead {
  AfterEscape kind = AfterEscape::alone;
  std::uint8_t scan_code = 0;   // sequence: its PC key, 0 for none
  std::uint8_t key = kKeyNone;  // a key to handle as typed on its own; kKeyNone for none,
                                // kKeyCallEnded when the call ended meanwhile
};

// Reads what follows an Esc that get_key gave: each byte is waited for kEscapeWaitMs.
EscapeRead read_after_escape();

}  // namespace lintel
