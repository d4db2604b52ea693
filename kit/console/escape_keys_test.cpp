/*
 * Checks how the bytes after an ESC are read, at two levels. The table tests push bytes straight
 * into escape_feed through a small helper and ask escape_scan_code for the key, so they need
 * neither keyboard nor clock. The fixture tests type keys into the console and call
 * read_after_escape, which adds the timed wait, the key handed back and the end of the call. In
 * both, what is left unread matters as much as the result, since a leftover byte would be taken as
 * typed text.
 */
#include "kit/console/escape_keys.h"

#include <string>

#include "kit/board/call_state.h"
#include "kit/console/console_test_fixture.h"
#include "platform/time/clock.h"

namespace lintel {

namespace {

struct Fed {
  // Stays at more when the bytes run out before the sequence is decided.
  EscapeProgress progress = EscapeProgress::more;
  std::size_t used = 0;  // bytes taken until the progress was decided
  std::uint8_t scan = 0;
};

// Feeds the bytes after an ESC until the sequence is decided.
Fed feed(std::string_view bytes) {
  // A new sequence for each call, so no stage or parameter carries over from one case to the next.
  EscapeSequence sequence;
  Fed fed;
  for (char c : bytes) {
    ++fed.used;
    fed.progress = escape_feed(sequence, static_cast<std::uint8_t>(c));
    // Asked only for a complete sequence; for a broken one or a key of its own scan keeps its 0.
    if (fed.progress == EscapeProgress::complete) fed.scan = escape_scan_code(sequence);
    // Bytes after the deciding one are not fed, so used can be less than the size of the input.
    if (fed.progress != EscapeProgress::more) break;
  }
  return fed;
}

struct SequenceCase {
  const char* what;
  std::string after_esc;
  std::uint8_t scan;  // 0: a whole sequence that stands for no key
};

// What terminals send, each sequence complete: the PC key it stands for.
TEST(EscapeKeysTest, TerminalSequencesStandForThePcKeyOfTheSameName) {
  // Modifiers are bits plus one: in "[1;6C" 6 - 1 = 5 has the ctrl bit 4, giving Ctrl-Right, while
  // in "[1;2C" 2 - 1 = 1 has not, giving plain Right. A case here must fit in kEscapeSequenceMax
  // bytes, or it would be cut off before its final and fail the check of used.
  const SequenceCase cases[] = {
      {"xterm, PuTTY, Linux, tmux Up", "[A", kScanUp},
      {"Down", "[B", kScanDown},
      {"Right", "[C", kScanRight},
      {"Left", "[D", kScanLeft},
      {"application mode Up", "OA", kScanUp},
      {"application mode Left", "OD", kScanLeft},
      {"older Up", "[OA", kScanUp},
      {"xterm Home", "[H", kScanHome},
      {"xterm End", "[F", kScanEnd},
      {"xterm application Home", "OH", kScanHome},
      {"xterm application End", "OF", kScanEnd},
      {"VT220, Linux, PuTTY, screen Home", "[1~", kScanHome},
      {"Ins", "[2~", kScanIns},
      {"Del", "[3~", kScanDel},
      {"VT220, Linux, PuTTY, screen End", "[4~", kScanEnd},
      {"PgUp", "[5~", kScanPgUp},
      {"PgDn", "[6~", kScanPgDn},
      {"rxvt Home", "[7~", kScanHome},
      {"rxvt End", "[8~", kScanEnd},
      {"older End", "[K", kScanEnd},
      {"older End", "OR", kScanEnd},
      {"keypad .", "On", kScanIns},
      {"keypad 1", "Oq", kScanPgDn},
      {"keypad 2", "Or", kScanPgUp},
      {"xterm Ctrl-Del", "[3;5~", kScanDel},
      {"xterm Shift-Up", "[1;2A", kScanUp},
      {"xterm Alt-Down", "[1;3B", kScanDown},
      {"xterm Ctrl-Up", "[1;5A", kScanUp},
      {"xterm Ctrl-Left", "[1;5D", kScanCtrlLeft},
      {"xterm Ctrl-Right", "[1;5C", kScanCtrlRight},
      {"xterm Ctrl-Shift-Right", "[1;6C", kScanCtrlRight},
      {"xterm Shift-Right", "[1;2C", kScanRight},
      {"xterm Ctrl-End", "[1;5F", kScanEnd},
      {"xterm F1", "OP", 0},
      {"xterm F4", "OS", 0},
      {"PuTTY F1", "[11~", 0},
      {"xterm F5", "[15~", 0},
      {"F6", "[17~", 0},
      {"F10", "[21~", 0},
      {"F11", "[23~", 0},
      {"F12", "[24~", 0},
      {"VT220 F20", "[34~", 0},
      {"Linux F1", "[[A", 0},
      {"Linux F5", "[[E", 0},
      {"xterm Shift-F1", "[1;2P", 0},
      {"older xterm Shift-F1", "O2P", 0},
      {"older xterm Ctrl-Right", "O5C", 0},
      {"Shift-Tab", "[Z", 0},
      {"keypad 5", "[E", 0},
      {"focus in", "[I", 0},
      {"a cursor position report is no End", "[24;80R", 0},
      {"device attributes", "[?1;2c", 0},
      {"an intermediate byte", "[1 q", 0},
      {"a third number", "[1;5;2A", 0},
      {"a private marker on a tilde", "[?3~", 0},
      {"no such tilde key", "[9~", 0},
      {"a huge number", "[99999999999999~", 0},
      {"ESC [ O and no letter of the map", "[OZ", 0},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": ESC " + c.after_esc);
    Fed fed = feed(c.after_esc);
    EXPECT_EQ(fed.progress, EscapeProgress::complete);
    EXPECT_EQ(fed.used, c.after_esc.size());  // the whole sequence, not a byte less
    EXPECT_EQ(static_cast<int>(fed.scan), c.scan);
  }
}

// A sequence that yields no key; used counts the bytes up to and including the one that decided
// it.
struct EndCase {
  const char* what;
  std::string after_esc;
  EscapeProgress progress;
  std::size_t used;
};

TEST(EscapeKeysTest, WhereASequenceEndsWithoutAFinalByte) {
  // In the two cut-off cases "[" and 15 more bytes reach the limit of 16, so the final byte is
  // never fed. In "[\x1b[A" the second byte already breaks the sequence, and the "[A" after it
  // stays unread.
  const EndCase cases[] = {
      {"a letter after ESC", "x", EscapeProgress::not_sequence, 1},
      {"a second ESC", "\x1b", EscapeProgress::not_sequence, 1},
      {"a digit after ESC", "5", EscapeProgress::not_sequence, 1},
      {"Enter inside", "[1\r", EscapeProgress::broken, 3},
      {"ESC inside", "[\x1b[A", EscapeProgress::broken, 2},
      {"a PC code page byte inside", "[3\xB0~", EscapeProgress::broken, 3},
      {"a parameter after an intermediate", "[ 1q", EscapeProgress::broken, 3},
      {"a control byte after ESC O", "O\x08", EscapeProgress::broken, 2},
      {"a digit after ESC [ [", "[[1", EscapeProgress::broken, 3},
      {"cut off at the limit", "[" + std::string(30, '1') + "~", EscapeProgress::complete,
       kEscapeSequenceMax},
      {"cut off after intermediates", "[" + std::string(30, ' ') + "q", EscapeProgress::complete,
       kEscapeSequenceMax},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fed fed = feed(c.after_esc);
    EXPECT_EQ(fed.progress, c.progress);
    EXPECT_EQ(fed.used, c.used);
    // A cut-off sequence is complete too, so its scan code is asked for; it is 0 because
    // escape_feed clears the final.
    EXPECT_EQ(fed.scan, 0);
  }
}

using ReadAfterEscapeTest = ConsoleFixture;

TEST_F(ReadAfterEscapeTest, EachByteIsAwaitedAsLongAsTheEscItself) {
  struct WaitCase {
    const char* typed;
    AfterEscape kind;
  };
  const WaitCase cases[] = {
      {"", AfterEscape::alone},
      {"[", AfterEscape::sequence},  // nothing after ESC [: dropped, not the Esc key
      {"[1;5", AfterEscape::sequence},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.typed);
    fresh();
    type(c.typed);
    const std::int64_t start = platform_monotonic_ms();
    EscapeRead read = read_after_escape();
    // Bytes already typed are read at once, so only the missing one costs a wait. "[1;5" takes
    // about 120 ms; a full wait for each of its four bytes and the missing one would take 600 and
    // exceed the bound of 340.
    EXPECT_GE(platform_monotonic_ms() - start, kEscapeWaitMs);
    EXPECT_LT(platform_monotonic_ms() - start, 2 * kEscapeWaitMs + 100);
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.key, kKeyNone);
    EXPECT_EQ(read.scan_code, 0);
    type("k");
    EXPECT_EQ(get_key(), 'k');  // nothing of the sequence is left over
  }
}

TEST_F(ReadAfterEscapeTest, TheKeyThatEndsItIsHandedBack) {
  type("[3~Z");
  EscapeRead del = read_after_escape();
  EXPECT_EQ(del.kind, AfterEscape::sequence);
  EXPECT_EQ(del.scan_code, kScanDel);
  EXPECT_EQ(del.key, kKeyNone);
  // The "~" completed the sequence, so "Z" was never read and is still waiting.
  EXPECT_EQ(get_key(), 'Z');

  type("[1\r");
  EscapeRead broken = read_after_escape();
  EXPECT_EQ(broken.kind, AfterEscape::sequence);
  // Enter had to be read to find the sequence broken, so it is gone from the input and survives
  // only in key.
  EXPECT_EQ(broken.key, '\r');

  type("q");
  EscapeRead letter = read_after_escape();
  EXPECT_EQ(letter.kind, AfterEscape::key);
  EXPECT_EQ(letter.key, 'q');
}

TEST_F(ReadAfterEscapeTest, TheCallEndingMeanwhileIsReported) {
  type("[");
  // Set before the read: the flag is tested after each timed read and before the byte is looked
  // at, so "[" is not fed to the sequence.
  call_state.call_ended = true;
  EscapeRead read = read_after_escape();
  // Not alone, so a caller such as the line editor does not take the Esc for the Esc key and erase
  // the line.
  EXPECT_EQ(read.kind, AfterEscape::sequence);
  EXPECT_EQ(read.key, kKeyCallEnded);
}

}  // namespace

}  // namespace lintel
