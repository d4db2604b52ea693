/*
 * Drives the visual editor with scripted keys and checks both the message buffer it leaves and the
 * bytes it sends. The fixture hooks the platform's wait: when the editor runs out of keys, the
 * next batch is pushed and the output length so far is noted, so a test can look at the answer to
 * one batch alone. A typical test sets lines, runs edit, then compares lines_used or output_of.
 * Since edit returns only when the editor does, a script needs a key that leaves, or a call that
 * ends. Tables that run the editor set up caller, buffer and editor again for each case.
 */
#include "story/visual_editor.h"

#include <string>
#include <vector>

#include "kit/board/call_state.h"
#include "kit/console/colours.h"
#include "kit/console/input_errors.h"
#include "kit/line/serial_line_test_support.h"
#include "kit/line/serial_port.h"
#include "kit/util/dates.h"
#include "platform/time/timeslice.h"
#include "story/editor_keys.h"
#include "story/message_buffer.h"
#include "story/story_test_fixture.h"

namespace yarnloom {

using namespace lintel;

namespace {

const std::string kReset = "\x1b[0m";
// Leaves at once through the key map. A lone Escape leaves too, but only after the wait for the
// rest of a key sequence.
const std::string kCtrlU = "\x15";

// The editor on a fresh buffer of 98 lines, with graphics. Keys come in batches, one batch
// each time the editor waits for a key, and the output of each batch is kept apart.
class VisualEditorTest : public StoryFixture {
 protected:
  // The buffer has to be allocated before a test writes lines into it. The batch and mark lists
  // are function statics that outlive the test object, so they are emptied here, before the hook
  // can use them.
  void SetUp() override {
    StoryFixture::SetUp();
    output_state.graphics = true;
    allocate_message_buffer();
    message_buffer.max_lines = 98;
    message_buffer.line_count = 1;
    reset_visual_editor_state();
    batches().clear();
    marks().clear();
    platform_add_before_wait(&push_next_batch);
  }
  void TearDown() override {
    // The hook goes first, so that no later wait can push a batch left unused, as
    // EscapeEscapeLeaves leaves one.
    platform_remove_before_wait(&push_next_batch);
    reset_message_buffer();
    reset_visual_editor_state();
    StoryFixture::TearDown();
  }

  static void set_lines(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) message_buffer.lines[i + 1] = lines[i];
    message_buffer.line_count = recount_message_lines();
  }
  static std::vector<std::string> lines_used() {
    std::vector<std::string> lines;
    // An untouched buffer counts as one empty line, so the result is then a list with one empty
    // string, not an empty list.
    for (int n = 1; n <= recount_message_lines(); ++n) {
      lines.push_back(message_buffer.lines[n].str());
    }
    return lines;
  }
  // Runs the editor; the screen it drew first is output_of(0).
  static void edit(const std::vector<std::string>& keys) {
    // Stored in reverse so that the next batch can be taken off the back. Assigning also drops
    // what an earlier run left unused.
    batches().assign(keys.rbegin(), keys.rend());
    visual_editor();
    // Closes the output of the last batch, including the cursor move on the way out. With n
    // batches, all used, there are n + 1 marks.
    marks().push_back(sent().size());
  }
  // What the editor sent in answer to batch i (counted from 1); batch 0 is the first screen.
  static std::string output_of(std::size_t i) {
    // Marks run on through a second edit in the same test, because only SetUp clears them; tests
    // that run the editor again look at sent() instead. Asking for a batch the editor never waited
    // for makes at() throw.
    std::size_t from = i == 0 ? 0 : marks().at(i - 1);
    return sent().substr(from, marks().at(i) - from);
  }

 private:
  static std::vector<std::string>& batches() {
    static std::vector<std::string> b;  // the next batch last
    return b;
  }
  static std::vector<std::size_t>& marks() {
    static std::vector<std::size_t> m;
    return m;
  }
  static void push_next_batch() {
    // With nothing left no mark is made and the editor goes on waiting. The time-out test depends
    // on this.
    if (batches().empty()) return;
    // The mark comes before the push: everything sent up to here answers earlier keys.
    marks().push_back(sent().size());
    platform_screen_push_keys(batches().back());
    batches().pop_back();
  }
};

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST_F(VisualEditorTest, FirstScreenHasTheBoxTheRulerAndTheNumberedRows) {
  set_lines({"Once upon a time"});
  // These three are zeroed so that they cannot change the 60 minutes left expected below.
  pcboard_sys.block.conference_add_time.set_int16(0);
  pcboard_sys.block.credit_minutes.set_int16(0);
  pcboard_sys.block.time_adjustment.set_int16(0);
  edit({kCtrlU});
  std::string screen = output_of(0);
  // A find at position 0 only: the clear must be the very first thing sent, or it would wipe out
  // part of the screen.
  EXPECT_EQ(screen.rfind("\x1b[2J", 0), 0u);
  EXPECT_NE(screen.find("\x1b[1;61f\x1b[0m\xDA\xC4Visual Editor\xC4\xBF"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[2;61f\x1b[0m\xB3  Insert Mode  \xB3"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[3;61f\xB3 (Ctrl-Z)=Help \xB3"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[4;61f\xC0\xC4(Escape)=Exit\xC4\xD9"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[6;1f\x1b[0;1;37m   (" + std::string(72, '-') + ")\r\n"),
            std::string::npos);
  EXPECT_NE(screen.find("\x1b[7;1f\r \x1b[0;1;36m1: \x1b[7;5f" + kReset + "Once upon a time\x1b[K"),
            std::string::npos);
  // Row 22 is the sixteenth and last text row, 7 + 15. Its line is empty, yet it is drawn, because
  // a row that was never drawn is not taken for an empty one. A two-digit number has no blank in
  // front.
  EXPECT_NE(screen.find("\x1b[22;1f\r\x1b[0;1;36m16: \x1b[22;5f" + kReset + "\x1b[K"),
            std::string::npos);
  // 60 minutes allowed, logged on at noon, the fake clock at noon.
  EXPECT_NE(screen.find("\x1b[1;1f\x1b[0;1;33m(\x1b[0;1;32m0 used, \x1b[0;1;31m60 left"),
            std::string::npos);
  // The indicator's own blank and one more, then the cursor after the text of line 1.
  EXPECT_TRUE(screen.ends_with("60 left\x1b[0;1;33m)  \x1b[7;21f")) << screen;
  EXPECT_EQ(output_of(1), "\x1b[23;1f");
  EXPECT_TRUE(output_state.sysop_keys_enabled);
}

TEST_F(VisualEditorTest, TypingInTheMiddleOfAFullWindowSendsTheChangedRowOnly) {
  std::vector<std::string> lines;
  for (int n = 1; n <= 16; ++n) lines.push_back("This is line number " + std::to_string(n));
  set_lines(lines);
  // Up to line 8, start of line, five to the right, then X.
  edit({repeat("\x05", 8) + "\x17" + repeat("\x04", 5), "X", kCtrlU});
  EXPECT_EQ(message_buffer.lines[8], "This Xis line number 8");
  EXPECT_EQ(output_of(2), kReset + "Xis line number 8\x1b[14;11f");
}

TEST_F(VisualEditorTest, AWordWrapRedrawsOnlyTheRowsItChanged) {
  // The filler lines are all alike on purpose. The wrap moves them down by one, but a row that
  // showed "unchanged" shows the same text again, equals its row copy and is not sent.
  std::vector<std::string> lines(16, "unchanged");
  lines[2] = repeat("abcdefghi ", 7) + "abcdefghij";
  lines[3] = "";
  set_lines(lines);
  edit({repeat("\x05", 13) + "\x10" + repeat("\x04", 8), "k", kCtrlU});
  EXPECT_EQ(message_buffer.lines[3], repeat("abcdefghi ", 7));
  EXPECT_EQ(message_buffer.lines[4], "abcdefghijk");
  EXPECT_EQ(message_buffer.lines[5], "");
  std::string out = output_of(2);
  EXPECT_NE(out.find("\x1b[9;5f"), std::string::npos);
  EXPECT_NE(out.find("\x1b[10;5f"), std::string::npos);
  EXPECT_NE(out.find("\x1b[11;5f"), std::string::npos);  // the empty line moved down
  // Column 5 is where the text of a row starts, so a move to it means the row was redrawn. Rows 7
  // and 8 lie above the wrap, rows 13 and 22 below it.
  for (int row : {7, 8, 13, 22}) {
    EXPECT_EQ(out.find("\x1b[" + std::to_string(row) + ";5f"), std::string::npos) << row;
  }
}

struct EditCase {
  const char* name;
  std::vector<std::string> lines;
  std::string keys;  // after the cursor starts on line_count, one past its end
  std::vector<std::string> expected;
  bool overtype = false;
};

// Seventy characters ending in a blank: ten more without one fill a line to exactly 80 and leave
// one word for a wrap to move.
const std::string k70 = repeat("aaaaaaaaa ", 7);
const std::string kToTop = repeat("\x05", 10);
// Works on a line of 80 characters only. On a shorter one, Right past the end goes to the start of
// the next line.
const std::string kToColumn81 = "\x10" + repeat("\x04", 8);  // End (73), then right

TEST_F(VisualEditorTest, WordWrapAndReflow) {
  // Some results traced. Reformat joins while the sum stays below 80: 68 + 1 + 10 = 79 fits, 70 +
  // 1 + 10 = 81 does not. Tab types blanks until the column is a multiple of 8: from column 1 that
  // is seven, so X stands at column 8, and Y at 16. The last case splits its literal before the b
  // because a hex escape takes every hex digit that follows, and b is one.
  const std::vector<EditCase> cases = {
      {"the last word moves down and the cursor follows it",
       {k70 + "aaaaaaaaab", "short next"},
       "\x05" + kToColumn81 + "c",
       {k70, "aaaaaaaaabc short next"}},
      {"a word without a space goes to the start of the next line",
       {std::string(80, 'y'), "next"},
       "\x05" + kToColumn81 + "z",
       {std::string(80, 'y'), "znext"}},
      {"a space at column 81 starts a new line and is not kept",
       {std::string(80, 'y'), "next"},
       "\x05" + kToColumn81 + " ",
       {std::string(80, 'y'), "", "next"}},
      {"in overtype a character at column 81 wraps the last word",
       {k70 + "abc"},
       "defghijk",
       {k70, "abcdefghijk"},
       true},
      {"reformat pulls words up, two blanks after a full stop, up to an empty line",
       {"The cat sat.", "It was", "warm and", "", "next para"},
       kToTop + "\x02",
       {"The cat sat.  It was warm and", "", "next para"}},
      {"reformat stops at a line that begins with a blank",
       {"one", "two", " indented", "three"},
       kToTop + "\x02",
       {"one two", " indented", "three"}},
      {"reformat keeps the line plus a blank plus the word below 80",
       {std::string(70, 'w'), "abcdefghij klm", std::string(68, 'v'), "abcdefghij klm"},
       kToTop + "\x02" + kToTop + "\x05\x05\x02",
       {std::string(70, 'w'), "abcdefghij klm", std::string(68, 'v') + " abcdefghij", "klm"}},
      {"backspace at column 1 in insert mode joins with the line above",
       {"abc", "def"},
       "\x17\x08",
       {"abc def"}},
      {"backspace at column 1 in overtype only moves up",
       {"abc", "def"},
       "\x17\x08",
       {"abc", "def"},
       true},
      {"backspace at the start of the text does nothing",
       {"abc", "def"},
       "\x05\x17\x08",
       {"abc", "def"}},
      {"enter splits the line in insert mode", {"once upon"}, "\x17\x06\r", {"once ", "upon"}},
      {"delete word at a word, then at blanks", {"one two  three"}, "\x17\x14\x14", {"two  three"}},
      {"join and delete line",
       {"alpha  ", "beta", "gamma"},
       kToTop + "\x0a\x18\x19",
       {"alpha beta"}},
      {"backspace at column 1 joins a long line above when the two fit",
       {std::string(75, 'x'), "ab"},
       "\x17\x08",
       {std::string(75, 'x') + " ab"}},
      {"backspace at column 1 below a long line that cannot take it goes to its end",
       {std::string(78, 'x'), "abc"},
       "\x17\x08Y",
       {std::string(78, 'x') + "Y", "abc"}},
      {"backspace on an empty line leaves no blank at the end of the line above",
       {"abc", "", "def"},
       kToTop + "\x18\x08",
       {"abc", "def"}},
      {"delete word at the end of a line keeps one blank between the words",
       {"one two three", "four five"},
       "\x05\x10\x14X",
       {"one two threeX four five"}},
      {"delete word at the end of a line takes the next line's leading blanks but one",
       {"three", "   four"},
       "\x05\x10\x14",
       {"three four"}},
      {"join with an empty next line leaves no blank at the end",
       {"abc", "", "def"},
       kToTop + "\x0a",
       {"abc", "def"}},
      {"join onto an empty line adds no blank", {"", "def"}, kToTop + "\x0a", {"def"}},
      {"tab goes to the next multiple of 8", {""}, "\tX\tY", {"       X       Y"}},
      {"control characters typed are never text",
       {""},
       "a\x0b\x0f\x11\x1c\x1d\x1e\x1f\xff"
       "b",
       {"ab"}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_caller();
    output_state.graphics = true;
    allocate_message_buffer();
    message_buffer.max_lines = 98;
    // Insert mode outlasts a run of the editor, so an overtype case would otherwise turn the next
    // one around.
    reset_visual_editor_state();
    set_lines(c.lines);
    // Ctrl-V switches from insert to overtype. It counts as a toggle, so it relies on the reset
    // above having put insert mode on.
    edit({(c.overtype ? "\x16" : "") + c.keys, kCtrlU});
    EXPECT_EQ(lines_used(), c.expected);
  }
}

TEST_F(VisualEditorTest, PrintableCodePage437IsText) {
  board_config.accept_all_input = true;
  edit({"\x80\xB0\xFE", kCtrlU});
  EXPECT_EQ(message_buffer.lines[1], "\x80\xB0\xFE");
  fresh_caller();
  allocate_message_buffer();
  message_buffer.max_lines = 98;
  // A character the filter refuses is skipped without a bell, and the keys behind it still count:
  // 0x80 and 0xFE go, 0xB0 between them stays.
  edit({"\x80\xB0\xFE", kCtrlU});  // the kit's filter refuses some of them
  EXPECT_EQ(message_buffer.lines[1], "\xB0");
}

TEST_F(VisualEditorTest, EscapeSequencesAndPcScanCodes) {
  struct KeyCase {
    std::string key;
    std::vector<std::string> expected;
  };
  // A string literal ends at its first zero byte when it becomes a string, so the zero that starts
  // a PC scan code is built by count.
  const std::string ext = std::string(1, '\0');
  // X shows where the key left the cursor, which starts after "two". Up keeps column 4 and gives
  // "oneX"; Ctrl-Left, scan code 0x73, steps back to column 1 and gives "Xtwo". ESC Z is no known
  // key, and its Z is typed as text.
  const std::vector<KeyCase> cases = {
      {"\x1b[A", {"oneX", "two"}},     {"\x1bOA", {"oneX", "two"}},
      {"\x1b[OA", {"oneX", "two"}},    {"\x1b[H", {"one", "Xtwo"}},
      {"\x1b[D", {"one", "twXo"}},     {"\x1bZ", {"one", "twoZX"}},
      {"\x1b[n", {"one", "twX"}},  // overtype from here on: X replaces the o
      {ext + "\x48", {"oneX", "two"}}, {ext + "\x47", {"one", "Xtwo"}},
      {ext + "\x4b", {"one", "twXo"}}, {ext + "\x73", {"one", "Xtwo"}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    fresh_caller();
    allocate_message_buffer();
    message_buffer.max_lines = 98;
    reset_visual_editor_state();
    set_lines({"one", "two"});
    // The overtype case moves left once first so that X lands on a character.
    edit({c.key == "\x1b[n" ? "\x1b[D\x1b[n" : c.key, "X", kCtrlU});
    EXPECT_EQ(lines_used(), c.expected);
  }
}

// What xterm, VT220, PuTTY, tmux and screen, rxvt and the Linux console send, then X typed,
// on the lines "abc" and "def" with the cursor after the f.
TEST_F(VisualEditorTest, TerminalKeysActAsThePcKeyOrAreDroppedWhole) {
  struct TerminalCase {
    const char* what;
    std::string keys;
    std::vector<std::string> expected;
  };
  const std::string start = "\x17";  // Ctrl-W: to the start of the line first
  std::vector<std::string> paged_down(16);
  paged_down[0] = "abc";
  paged_down[1] = "def";
  paged_down[15] = "X";
  // A sequence dropped whole leaves neither text nor a cursor move, so X still follows the f.
  const std::vector<std::string> dropped = {"abc", "defX"};
  // Del and Ins both end as "Xef", by different ways: after Del the d is gone and X is inserted,
  // after Ins X is typed over the d. A sequence that reaches its length limit is given up, and the
  // "~" behind it becomes text. Enter or a scan code that breaks off a sequence still does its own
  // work.
  const std::vector<TerminalCase> cases = {
      {"Home, VT220 and the Linux console", "\x1b[1~", {"abc", "Xdef"}},
      {"Home, rxvt", "\x1b[7~", {"abc", "Xdef"}},
      {"Home, xterm", "\x1b[H", {"abc", "Xdef"}},
      {"Home, xterm application mode", "\x1bOH", {"abc", "Xdef"}},
      {"End, VT220 and the Linux console", start + "\x1b[4~", {"abc", "defX"}},
      {"End, rxvt", start + "\x1b[8~", {"abc", "defX"}},
      {"End, xterm", start + "\x1b[F", {"abc", "defX"}},
      {"End, xterm application mode", start + "\x1bOF", {"abc", "defX"}},
      {"Del", start + "\x1b[3~", {"abc", "Xef"}},
      {"Ctrl-Del", start + "\x1b[3;5~", {"abc", "Xef"}},
      {"Ins: overtype", start + "\x1b[2~", {"abc", "Xef"}},
      {"PgDn", "\x1b[6~", paged_down},
      {"PgDn and PgUp", "\x1b[6~\x1b[5~", {"abc", "Xdef"}},
      {"Up", "\x1b[A", {"abcX", "def"}},
      {"Up, application mode", "\x1bOA", {"abcX", "def"}},
      {"Shift-Up", "\x1b[1;2A", {"abcX", "def"}},
      {"Ctrl-Up", "\x1b[1;5A", {"abcX", "def"}},
      {"Down", "\x1b[B", {"abc", "def", "X"}},
      {"Left", "\x1b[D", {"abc", "deXf"}},
      {"Right", start + "\x1b[C", {"abc", "dXef"}},
      {"Ctrl-Left: word left", "\x1b[1;5D", {"abc", "Xdef"}},
      {"Ctrl-Right: word right", start + "\x1b[1;5C", {"abc", "defX"}},
      {"F1, xterm", "\x1bOP", dropped},
      {"F1, PuTTY", "\x1b[11~", dropped},
      {"F1, the Linux console", "\x1b[[A", dropped},
      {"F5", "\x1b[15~", dropped},
      {"F6 to F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", dropped},
      {"F11 and F12", "\x1b[23~\x1b[24~", dropped},
      {"Shift-F1, xterm", "\x1b[1;2P", dropped},
      {"Shift-Tab", "\x1b[Z", dropped},
      {"a cursor position report", "\x1b[24;80R", dropped},
      {"a sequence cut off at its limit", "\x1b[" + std::string(15, '1') + "~", {"abc", "def~X"}},
      {"broken off by Enter", "\x1b[1\r", {"abc", "def", "X"}},
      {"a remote PC key after a broken sequence",
       "\x1b[1" + std::string(1, '\0') + "\x47",
       {"abc", "Xdef"}},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_caller();
    allocate_message_buffer();
    message_buffer.max_lines = 98;
    reset_visual_editor_state();
    set_lines({"abc", "def"});
    edit({c.keys, "X", kCtrlU});
    EXPECT_EQ(lines_used(), c.expected);
  }
}

TEST_F(VisualEditorTest, EscapeEscapeLeaves) {
  set_lines({"abc"});
  // X is a batch the editor must not ask for. If the second Escape did not leave, the line would
  // become "abcX".
  edit({"\x1b\x1b", "X"});
  EXPECT_EQ(lines_used(), std::vector<std::string>{"abc"});
}

TEST_F(VisualEditorTest, EscapeOnItsOwnLeavesAfterTheWait) {
  set_lines({"one"});
  std::int32_t start = millis_now();
  edit({"\x1b"});
  // The editor has to hold a lone Escape for a while, since the same byte begins every cursor key
  // sequence.
  EXPECT_GE(millis_now() - start, 120);
  EXPECT_EQ(output_of(1), "\x1b[23;1f");
  EXPECT_EQ(lines_used(), std::vector<std::string>{"one"});
}

TEST_F(VisualEditorTest, ExtendedKeysByWhereTheyCameFrom) {
  struct ExtendedCase {
    std::uint8_t scan;
    bool from_remote;
    bool local_call;
    EditorKeyKind kind;
    std::uint8_t code;
  };
  // The codes are those of the control keys in the key map: 3 pages down, 22 switches insert and
  // overtype, 6 goes a word right. Scan code 81 acts when the caller sends it, but goes to the
  // sysop functions when it comes from the local keyboard in a remote call.
  const std::vector<ExtendedCase> cases = {
      {81, true, false, EditorKeyKind::act, 3},         // remote PgDn pages down
      {82, true, false, EditorKeyKind::act, 22},        // remote Ins
      {59, true, false, EditorKeyKind::ignored, 0},     // remote F1: nothing
      {81, false, false, EditorKeyKind::sysop_key, 0},  // the sysop's PgDn in a remote call
      {59, false, false, EditorKeyKind::sysop_key, 0},  // the sysop's F1 in a remote call
      {116, false, true, EditorKeyKind::act, 6},        // Ctrl-Right in a local call
      {59, false, true, EditorKeyKind::sysop_key, 0},   // F1 in a local call
  };
  for (const ExtendedCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scan));
    // Any count but 0 will do: it shows whether the call reset it or left it alone.
    error_state.input_error_count = 3;
    EditorKey key = extended_key(c.scan, c.from_remote, c.local_call);
    EXPECT_EQ(key.kind, c.kind);
    EXPECT_EQ(key.code, c.code);
    // sysop_key starts again from no input errors.
    EXPECT_EQ(error_state.input_error_count, c.kind == EditorKeyKind::sysop_key ? 0 : 3);
  }
}

TEST_F(VisualEditorTest, TheSysopsFunctionKeysInARemoteCallReachTheSysopFunctions) {
  call_state.local = false;
  SerialTestLine caller;
  set_lines({"one"});
  error_state.input_error_count = 3;
  // The length is given because the strings hold a zero byte. 0x3b is F1 and 0x50 is Down.
  edit({std::string("\0\x3b", 2), std::string("\0\x50", 2), kCtrlU});
  EXPECT_EQ(error_state.input_error_count, 0);
  // The cursor is placed again after each one; the local Down is no editing key here.
  EXPECT_TRUE(output_of(1).ends_with("\x1b[7;8f")) << output_of(1);
  EXPECT_TRUE(output_of(2).ends_with("\x1b[7;8f")) << output_of(2);
}

TEST_F(VisualEditorTest, PagingAndRedraw) {
  std::vector<std::string> lines;
  for (int n = 1; n <= 40; ++n) lines.push_back("line " + std::to_string(n));
  set_lines(lines);
  // Line 40 starts the window at 29; to line 20 and Ctrl-L; then page up at the top.
  edit({repeat("\x05", 20), "\x0c", "\x12", "\x12", kCtrlU});
  std::string redraw = output_of(2);
  EXPECT_NE(redraw.find("\x1b[7;1f\r\x1b[0;1;36m12: \x1b[7;5f" + kReset + "line 12"),
            std::string::npos);
  EXPECT_TRUE(redraw.ends_with("\x1b[15;12f"));  // line 20 in row 15
  EXPECT_NE(output_of(3).find("\x1b[7;5f" + kReset + "line 1\x1b[K"), std::string::npos);
  EXPECT_EQ(output_of(4), "");  // the window is at the top already
}

TEST_F(VisualEditorTest, TheCallEndingInsideTheEditor) {
  set_lines({"one"});
  board_config.keyboard_timeout = 1;
  // ESC [ waits for the final key; the keyboard time-out ends the call meanwhile.
  edit({"x", "\x1b["});
  EXPECT_TRUE(call_state.call_ended);
  EXPECT_EQ(lines_used(), std::vector<std::string>{"onex"});  // no code 227 typed
  // The kit's report goes below the window, and the editor does not move back over it.
  std::string end = output_of(2);
  std::size_t report = end.find("\x1b[23;1f\x1b[0;1;37mKeyboard Time Expired!");
  ASSERT_NE(report, std::string::npos) << end;
  // The cursor move is 7 characters and the start of the colour sequence 2 more, so the search
  // from 9 on finds any escape sequence after the report's own.
  EXPECT_EQ(end.find("\x1b[", report + 9), std::string::npos) << end;
  EXPECT_TRUE(output_state.sysop_keys_enabled);

  fresh_caller();
  allocate_message_buffer();
  message_buffer.max_lines = 98;
  // No SerialTestLine is set up here, unlike in the sysop key test. The call is expected to end
  // before the y becomes text.
  call_state.local = false;
  edit({"y"});
  EXPECT_TRUE(call_state.call_ended);
  EXPECT_EQ(lines_used(), std::vector<std::string>{""});
  // A call that ends without a report: what the closing shows begins below the window.
  EXPECT_TRUE(sent().ends_with("\x1b[23;1f")) << sent();
}

// The words of lines 1 to n, in order.
std::vector<std::string> words_of(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
      std::size_t end = line.find(' ', at);
      // For the last word end is npos; the length is then far too large and substr cuts it at the
      // end of the line. Going on from line.size() makes the next search fail and ends the loop.
      words.push_back(line.substr(at, end - at));
      at = end == std::string::npos ? line.size() : end;
    }
  }
  return words;
}

bool nothing_past_line(int last) {
  // Begins with the line just past the limit, where a wrap first pushes text that does not fit and
  // from which it must be taken back.
  for (int n = last + 1; n < message_buffer_lines; ++n) {
    if (!message_buffer.lines[n].empty()) return false;
  }
  return true;
}

TEST_F(VisualEditorTest, KeysAtTheLineLimitNeverLoseText) {
  struct LimitCase {
    const char* name;
    std::vector<std::string> lines;     // of three allowed
    std::string keys;                   // from one past the end of the last line used
    std::vector<std::string> expected;  // empty: refused, the text as it was
    bool overtype = false;
  };
  const std::string full = k70 + "aaaaaaaaab";             // 80, no blank at the end
  const std::string full_blank = repeat("abcdefghi ", 8);  // 80, a blank at the end
  const std::string to_line1_column81 = "\x05\x05" + kToColumn81;
  const std::vector<LimitCase> cases = {
      {"typing on past a full last line that ends in a blank",
       {"one", "two", full_blank},
       "xyz",
       {}},
      {"typing on past a full last line", {"one", "two", full}, "xyz", {}},
      {"a blank past a full last line", {"one", "two", full}, " ", {}},
      {"typing into the middle of a full last line", {"one", "two", full}, "\x17X", {}},
      {"tab past a full last line", {"one", "two", full_blank}, "\t", {}},
      {"enter at column 1 of the last line", {"one", "two", "three"}, "\x17\r", {}},
      {"enter in the middle of the last line", {"one", "two", "three"}, "\x17\x04\x04\r", {}},
      {"enter at the end of the last line", {"one", "two", "three"}, "\r", {}},
      {"split at column 1 of the last line", {"one", "two", "three"}, "\x17\x0e", {}},
      {"split in the middle of the last line", {"one", "two", "three"}, "\x17\x04\x0e", {}},
      {"enter above while the last line is in use", {"one", "two", "three"}, "\x05\x05\r", {}},
      {"enter above while the last line is free",
       {"one two", "three"},
       "\x05\x17\x06\r",
       {"one ", "two", "three"}},
      {"a wrap with every line in use that fits after reflow",
       {full, "short", "last"},
       to_line1_column81 + "c",
       {k70, "aaaaaaaaabc short last"}},
      {"a wrap with every line in use that does not fit",
       {full, "", "last"},
       to_line1_column81 + "c",
       {}},
      {"a wrap while the last line is free",
       {full, "next"},
       "\x05" + kToColumn81 + "c",
       {k70, "aaaaaaaaabc next"}},
      {"reformat at the limit", {"one", "two", "three"}, kToTop + "\x02", {"one two three"}},
      {"overtype: typing on past a full last line", {"one", "two", full}, "xy", {}, true},
      {"overtype: a blank past a full last line", {"one", "two", full_blank}, " x", {}, true},
      {"overtype: enter on the last line", {"one", "two", "three"}, "\x17\r", {}, true},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_caller();
    allocate_message_buffer();
    message_buffer.max_lines = 3;
    reset_visual_editor_state();
    set_lines(c.lines);
    // Ctrl-U has to be a batch of its own: a refused key also drops the keys waiting behind it,
    // and Ctrl-U must not go with them.
    edit({(c.overtype ? "\x16" : "") + c.keys, kCtrlU});
    bool refused = c.expected.empty();
    EXPECT_EQ(lines_used(), refused ? c.lines : c.expected);
    EXPECT_EQ(words_of(lines_used()), words_of(refused ? c.lines : c.expected));
    EXPECT_TRUE(nothing_past_line(3));
    // The two sides must agree: a bell in each refused case and none in the others.
    EXPECT_EQ(sent().find('\x07') != std::string::npos, refused);  // the bell
  }
}

TEST_F(VisualEditorTest, TypingOnPastTheLastLineKeepsEveryWordInOrder) {
  message_buffer.max_lines = 3;
  std::string typed;
  // Each word takes 7 characters with its blank, so 79 words are 553 characters, far more than the
  // 240 that three lines hold. They come as one batch, like a paste.
  for (int n = 10; n < 89; ++n) typed += "word" + std::to_string(n) + " ";  // 79 words
  edit({typed, kCtrlU});
  std::vector<std::string> kept = words_of(lines_used());
  std::vector<std::string> all = words_of({typed});
  // These two stop the test before the lines below could use back() on an empty list or an index
  // past the end of all.
  ASSERT_GE(kept.size(), 30u);
  ASSERT_LT(kept.size(), all.size());
  // The last word kept may be the start of the word the limit cut short.
  for (std::size_t i = 0; i + 1 < kept.size(); ++i) EXPECT_EQ(kept[i], all[i]) << i;
  EXPECT_TRUE(all[kept.size() - 1].starts_with(kept.back())) << kept.back();
  EXPECT_EQ(lines_used().size(), 3u);
  EXPECT_TRUE(nothing_past_line(3));
  EXPECT_NE(output_of(1).find('\x07'), std::string::npos);
}

TEST_F(VisualEditorTest, ASingleAllowedLineKeepsTheWindowOnIt) {
  message_buffer.max_lines = 1;
  edit({"ab\x18\x0c\x03", "c", kCtrlU});
  EXPECT_EQ(lines_used(), std::vector<std::string>{"abc"});
  EXPECT_NE(output_of(1).find("\x1b[7;1f\r \x1b[0;1;36m1: "), std::string::npos);
  // Rows past the last allowed line are cleared but get no number.
  EXPECT_EQ(output_of(0).find("2: "), std::string::npos);
}

TEST_F(VisualEditorTest, HelpShowsTheHelpFileThenTheScreenAgain) {
  // The help pause waits for a key itself, so Enter is the second batch, and the redrawn screen is
  // the answer to it.
  edit({"\x1a", "\r", kCtrlU});
  std::string help = output_of(1);
  EXPECT_EQ(help.rfind("\x1b[2J", 0), 0u);
  EXPECT_NE(help.find("Press (Enter) to continue:"), std::string::npos);
  EXPECT_NE(output_of(2).find("Visual Editor"), std::string::npos);
}

}  // namespace

}  // namespace yarnloom
