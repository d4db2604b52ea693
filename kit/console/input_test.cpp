/*
 * Drives the key wait, the line editor, the command line and the prompts with keys from a
 * simulated keyboard, key file or serial line, then compares the returned text, the bytes sent and
 * the shared state. Events in the middle of a wait come from hooks that run before each wait step;
 * a test adds its hook, makes the call that waits and takes the hook off again. Table tests that
 * must not inherit state from the case before call fresh() first. Time limits are checked against
 * the simulated clocks, with the monotonic one as the measure wherever the wall clock is made to
 * jump.
 */
#include "kit/console/input.h"

#include <vector>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_files.h"
#include "kit/console/console_test_fixture.h"
#include "kit/console/debug_capture.h"
#include "kit/console/key_wait_duties.h"
#include "kit/line/serial_line_test_support.h"
#include "kit/line/serial_port.h"
#include "kit/util/dates.h"
#include "platform/dos/host_files_test_support.h"
#include "platform/time/timeslice.h"
#include "platform/time/wall_clock_jumps_test_support.h"

namespace lintel {

namespace {

using InputTest = ConsoleFixture;

// What rubbing out one character sends: step back, overwrite with a blank, step back again.
const std::string kErase = "\x08 \x08";
// The answer to a key when the line is full: a bell, then code 24 shown and rubbed out at once.
const std::string kFull = "\x07\x18\x08 \x08";
// The answer to a refused control key: three marks, three steps back, three blanks and three steps
// back, which leaves the cursor where it was.
const std::string kRefused = "\x18\x18\x18\x08\x08\x08   \x08\x08\x08";

// -- get_key --------------------------------------------------------------

TEST_F(InputTest, GetKeyTakesTheTypeAheadFirstThenTheKeyboard) {
  output_state.type_ahead = "xy";
  type("k");
  EXPECT_EQ(get_key(), 'x');
  EXPECT_EQ(get_key(), 'y');
  EXPECT_EQ(get_key(), 'k');
  EXPECT_FALSE(input_state.remote_key);
}

TEST_F(InputTest, GetKeyReadsTheKeyFileUntilItsEnd) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.make("ltl_key_file_"));
  std::string path = (scratch.path() / "KEYS").string();
  // The byte E3 is 227, the same value as kKeyCallEnded, so the key wait must not hand it on as it
  // stands.
  write_host_file(path, "F\xE3\r");
  text_bind(input_state.key_file, path);
  ASSERT_EQ(text_reset(input_state.key_file), kTextIoOk);
  type("k");
  EXPECT_EQ(get_key(), 'F');
  EXPECT_EQ(get_key(), kKeyNone);  // 227 would say the call has ended
  EXPECT_EQ(get_key(), '\r');
  EXPECT_EQ(get_key(), 'k');  // the file ended and was closed
  EXPECT_EQ(input_state.key_file.mode, TextMode::closed);
}

TEST_F(InputTest, GetKeySpecialCodes) {
  // The length is given because the zero byte that opens an extended key would end a plain
  // literal. The E3 after it is a separate key.
  type(std::string("\0\x3c", 2) + "\xE3");
  EXPECT_EQ(get_key(), kKeyNone);  // a sysop key, its scan code read with it
  EXPECT_EQ(get_key(), kKeyNone);  // a local 227 is never delivered
  output_state.sysop_keys_enabled = false;
  type(std::string("\0\x48", 2));
  EXPECT_EQ(get_key(), 0);  // the visual editor reads the scan code itself
  EXPECT_EQ(get_key(), 0x48);
  output_state.line_counter = kLineCounterRedraw;
  EXPECT_EQ(get_key(), kKeyRedraw);
  // Takes the redraw mark away again, so that the last check depends on the ended call alone.
  output_state.line_counter = 1;
  call_state.call_ended = true;
  // A key is waiting, yet the ended call must win over it.
  type("k");
  EXPECT_EQ(get_key(), kKeyCallEnded);
}

// Records the second of the wait at which each bell went out.
std::vector<int> bell_seconds;
std::int32_t wait_start = 0;
// Stands in as the capture tap for one test. It still appends to sent(), because that test also
// looks there for the expiry message, and it notes one time per send that contains a bell.
bool record_bells(std::string_view bytes) {
  ConsoleFixture::sent() += bytes;
  if (bytes.find('\x07') != std::string_view::npos) {
    bell_seconds.push_back(seconds_now() - wait_start);
  }
  return true;
}

TEST_F(InputTest, KeyboardTimeOutWarnsInTheLast90SecondsThenEndsTheCall) {
  // The setting is in minutes: 3 gives the 180 seconds checked below, so the last 90 seconds begin
  // at second 90 and the first bell, at 115, falls within them.
  board_config.keyboard_timeout = 3;
  // Colour is on so that the expiry message carries the escape sequence looked for below.
  output_state.graphics = true;
  bell_seconds.clear();
  wait_start = seconds_now();
  set_debug_capture_tap(record_bells);
  EXPECT_EQ(get_key(), kKeyCallEnded);
  EXPECT_TRUE(call_state.call_ended);
  EXPECT_EQ(seconds_now() - wait_start, 180);
  EXPECT_EQ(bell_seconds, (std::vector<int>{115, 118, 122, 150, 175, 178}));
  EXPECT_NE(sent().find("\r\n\x1b[0;1;37mKeyboard Time Expired!\r\n"), std::string::npos);
  EXPECT_EQ(get_key(), kKeyCallEnded);  // from now on at once
}

// Types a key after the given number of seconds of waiting.
int key_after_ticks = 0;
// Counts down once per wait step, each taken as one clock tick, and pushes a single key when it
// reaches zero. After that it does nothing until key_after_ticks is set again.
void type_key_later() {
  if (key_after_ticks > 0 && --key_after_ticks == 0) platform_screen_push_keys("k");
}

TEST_F(InputTest, KeyboardTimeOutOfZeroNeverExpires) {
  board_config.keyboard_timeout = 0;
  key_after_ticks = 2 * 3600 * 1000 / kClockTickMs;  // two hours of waiting
  platform_add_before_wait(type_key_later);
  EXPECT_EQ(get_key(), 'k');
  platform_remove_before_wait(type_key_later);
  EXPECT_FALSE(call_state.call_ended);
  EXPECT_EQ(sent().find("Expired"), std::string::npos);
}

TEST_F(InputTest, EveryKeyRestartsTheInactivityTime) {
  board_config.keyboard_timeout = 1;
  key_after_ticks = 50 * 1000 / kClockTickMs;
  platform_add_before_wait(type_key_later);
  EXPECT_EQ(get_key(), 'k');
  // The countdown stopped at zero with the first key, so it has to be armed again for the second.
  key_after_ticks = 50 * 1000 / kClockTickMs;
  EXPECT_EQ(get_key(), 'k');  // 100 seconds in all, but never 60 without a key
  platform_remove_before_wait(type_key_later);
  EXPECT_FALSE(call_state.call_ended);
}

TEST_F(InputTest, SysopChatDoesNotCountAsInactivity) {
  board_config.keyboard_timeout = 1;
  call_state.chat_active = true;
  // 200 seconds is well past the one-minute limit, so the key can arrive only if chat time is left
  // out of the count.
  key_after_ticks = 200 * 1000 / kClockTickMs;
  platform_add_before_wait(type_key_later);
  EXPECT_EQ(get_key(), 'k');
  platform_remove_before_wait(type_key_later);
  EXPECT_FALSE(call_state.call_ended);
}

TEST_F(InputTest, LosingTheCarrierDuringLineInputEndsTheCall) {
  call_state.local = false;  // a remote caller with no line: no carrier
  call_info.mode_letter = '-';
  // The preset shows that text already in the line is replaced by the single 227 and not returned
  // with it.
  Text<255> s("ab");
  input_line(s, 10, true, false);
  EXPECT_EQ(s, "\xE3");
  EXPECT_TRUE(call_state.call_ended);
  EXPECT_NE(sent().find("\r\nCarrier Lost ...\r\n"), std::string::npos);
  EXPECT_EQ(get_key(), kKeyCallEnded);
}

TEST_F(InputTest, CarrierLossIsSilentOutsideTheDefaultModes) {
  call_state.local = false;
  // With '-' as the mode letter the loss is announced, as the test before shows; with 'R' the call
  // ends just the same but nothing is sent.
  call_info.mode_letter = 'R';
  EXPECT_EQ(get_key(), kKeyCallEnded);
  EXPECT_TRUE(call_state.call_ended);
  EXPECT_EQ(sent().find("Carrier"), std::string::npos);
}

// The wall clock set forward an hour (daylight saving) and back while the caller thinks: the
// time-out still comes after exactly the board's minute of inactivity, never sooner or later.
TEST_F(InputTest, KeyboardTimeOutIgnoresTheWallClockJumping) {
  using clock_test::kHourMs;
  // Each pair is the moment of a jump, in milliseconds from the start, and its size. In the last
  // two cases the jumps cancel out, so the clock is wrong only between seconds 20 and 40.
  const std::vector<std::vector<clock_test::WallJump>> cases = {
      {{30000, kHourMs}},
      {{30000, -kHourMs}},
      {{20000, kHourMs}, {40000, -kHourMs}},
      {{20000, -kHourMs}, {40000, kHourMs}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& jumps = cases[i];
    fresh();
    board_config.keyboard_timeout = 1;
    platform_clock_set_fake(1991, 4, 7, 1, 59, 0);
    clock_test::schedule_wall_jumps(jumps);
    const std::int64_t start = platform_monotonic_ms();
    EXPECT_EQ(get_key(), kKeyCallEnded);
    clock_test::stop_wall_jumps();
    // Whole seconds are compared because the wait can end only on a clock tick, a little past the
    // full minute.
    EXPECT_EQ((platform_monotonic_ms() - start) / 1000, 60);
    EXPECT_NE(sent().find("Keyboard Time Expired!"), std::string::npos);
  }
}

TEST_F(InputTest, AKeyAfterTheWallClockJumpedIsTakenWithNoTimeOut) {
  board_config.keyboard_timeout = 1;
  platform_clock_set_fake(1991, 4, 7, 1, 59, 0);
  // By the wall clock the first jump looks like an hour without a key, far over the limit of one
  // minute. The key comes after 50 real seconds, which is in time.
  clock_test::schedule_wall_jumps({{1000, clock_test::kHourMs}, {20000, -clock_test::kHourMs}});
  key_after_ticks = 50 * 1000 / kClockTickMs;
  platform_add_before_wait(type_key_later);
  EXPECT_EQ(get_key(), 'k');
  platform_remove_before_wait(type_key_later);
  clock_test::stop_wall_jumps();
  EXPECT_FALSE(call_state.call_ended);
  EXPECT_EQ(sent().find("Expired"), std::string::npos);
}

TEST_F(InputTest, GetKeyTimedGivesUpAfterTheTimeWhateverTheWallClockDoes) {
  for (std::int64_t shift : {clock_test::kHourMs, -clock_test::kHourMs}) {
    // The jump comes right at the start, so a wait timed by the wall clock would end at once or
    // last an hour longer.
    clock_test::schedule_wall_jumps({{0, shift}});
    const std::int64_t start = platform_monotonic_ms();
    EXPECT_EQ(get_key_timed(120), kKeyNone);
    clock_test::stop_wall_jumps();
    // With ticks of 55 ms, two make 110, still short of 120, and the third makes 165.
    EXPECT_EQ(platform_monotonic_ms() - start, 165);  // the first tick past 120 ms
  }
}

TEST_F(InputTest, GetKeyTimedGivesUpAfterTheTime) {
  std::int32_t start = millis_now();
  EXPECT_EQ(get_key_timed(120), kKeyNone);
  EXPECT_GE(millis_now() - start, 120);
  EXPECT_LT(millis_now() - start, 300);
  type("k");
  EXPECT_EQ(get_key_timed(120), 'k');
}

// -- keep_call_alive --------------------------------------------------------

TEST_F(InputTest, AWaitPassKeepsTheCallersKeysAndGivesUpTheTimeSlice) {
  type("ab");
  type(std::string("\0\x47", 2));  // Home: a sysop key, served at once
  std::uint32_t start = platform_bios_ticks();
  EXPECT_TRUE(keep_call_alive());
  EXPECT_TRUE(keep_call_alive());
  EXPECT_TRUE(keep_call_alive());
  // Each pass gives up one time slice, so three passes take three ticks; a pass that returned at
  // once would turn the caller's wait into a busy loop.
  EXPECT_EQ(platform_bios_ticks() - start, 3u);
  // The Home key was served and left no trace here, while the caller's two keys wait in their
  // order for the next prompt.
  EXPECT_EQ(output_state.type_ahead, "ab");
  EXPECT_EQ(get_key(), 'a');
  EXPECT_FALSE(call_state.call_ended);
}

TEST_F(InputTest, KeysTypedWhileLongOutputRunsAreAllReadInOrder) {
  std::string typed;
  // Running through the alphabet makes a lost or swapped key show up in the comparison.
  for (int i = 0; i < 600; ++i) typed += static_cast<char>('a' + i % 26);
  type(typed);
  for (int i = 0; i < 700; ++i) send_text("x");  // each send looks at the keyboard
  // A full buffer proves that the 600 keys did not all fit. The rest must have stayed in the
  // keyboard, to be read after the buffered ones.
  EXPECT_TRUE(output_state.type_ahead.full());
  std::string read;
  while (read.size() < typed.size() && key_ready()) read += static_cast<char>(get_key());
  EXPECT_EQ(read, typed);
}

TEST_F(InputTest, AWaitPassEndsOnceTheCallHasEnded) {
  call_state.call_ended = true;
  EXPECT_FALSE(keep_call_alive());
  // The flag is cleared so that the next pass has to discover the missing carrier itself and end
  // the call.
  call_state.call_ended = false;
  call_state.local = false;  // a remote caller with no line: no carrier
  call_info.mode_letter = '-';
  EXPECT_FALSE(keep_call_alive());
  EXPECT_TRUE(call_state.call_ended);
  EXPECT_NE(sent().find("Carrier Lost ..."), std::string::npos);
}

// -- discard_type_ahead -----------------------------------------------------

// Keys that reach the local keyboard at set times of the monotonic clock, counted from when
// they were scheduled: a paste streams in, a person pauses to read.
struct KeysAt {
  std::int64_t ms;
  std::string keys;
};
std::vector<KeysAt>& scheduled_keys() {
  static std::vector<KeysAt> keys;
  return keys;
}
std::int64_t& schedule_start() {
  static std::int64_t start = 0;
  return start;
}
// Pushes whatever has fallen due. Only the front entry is looked at, so the list must be in order
// of time; the loop handles several entries that fall due within one tick.
void type_scheduled_keys() {
  std::vector<KeysAt>& keys = scheduled_keys();
  while (!keys.empty() && platform_monotonic_ms() - schedule_start() >= keys.front().ms) {
    platform_screen_push_keys(keys.front().keys);
    keys.erase(keys.begin());
  }
}

TEST_F(InputTest, DiscardingTypeAheadDropsAStreamAndKeepsAnAnswerAfterAPause) {
  // The quiet time is 300 ms and starts again with each key. In the paste in pieces the gaps are
  // 110 ms, so the last piece, at 330, moves the end to 630, and the S at 900 is kept.
  const struct {
    const char* name;
    std::vector<KeysAt> keys;
    char kept;                // the first key get_key gives afterwards
    std::int64_t ends_after;  // the discard returns no sooner (ms from its start)
  } cases[] = {
      {"nothing sent", {{400, "S"}}, 'S', 300},
      {"a paste in one burst", {{0, "three\rAbort\ryes\r"}, {700, "S"}}, 'S', 300},
      {"a paste in pieces",
       {{0, "one\r"}, {110, "A\r"}, {220, "y\r"}, {330, "L"}, {900, "S"}},
       'S',
       330 + 300},
      {"an answer after a pause", {{0, "ab"}, {420, "S"}}, 'S', 300},
  };
  platform_add_before_wait(&type_scheduled_keys);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    // Filled beforehand to show that the type-ahead and the command line are emptied along with
    // the keyboard.
    output_state.type_ahead = "ta";
    input_state.command_line = "E 3";
    scheduled_keys() = c.keys;
    schedule_start() = platform_monotonic_ms();
    // Pushes the keys due at 0 now, so that they are already waiting when the discard begins and
    // not only from its first wait on.
    type_scheduled_keys();
    discard_type_ahead();
    std::int64_t took = platform_monotonic_ms() - schedule_start();
    EXPECT_GE(took, c.ends_after);
    EXPECT_LT(took, c.ends_after + 200);
    EXPECT_TRUE(output_state.type_ahead.empty());
    EXPECT_TRUE(input_state.command_line.empty());
    // The hook is still in place, so this waits until the S falls due; getting anything else would
    // mean part of the paste had survived.
    EXPECT_EQ(get_key(), c.kept);
    EXPECT_FALSE(call_state.call_ended);
  }
  platform_remove_before_wait(&type_scheduled_keys);
  scheduled_keys().clear();
}

TEST_F(InputTest, DiscardingTypeAheadDrainsTheModemFarPastItsRing) {
  call_state.local = false;
  SerialTestLine caller;
  ASSERT_TRUE(caller.attached());
  std::string paste;
  while (paste.size() < 20000) paste += "A line of a long paste, with S and V and A in it.\r";
  caller.type(paste);
  discard_type_ahead();
  EXPECT_FALSE(com_char_ready());
  caller.type("S");
  EXPECT_EQ(get_key(), 'S');
  EXPECT_FALSE(call_state.call_ended);
}

TEST_F(InputTest, DiscardingTypeAheadEndsWhenTheCarrierIsLost) {
  call_state.local = false;
  call_info.mode_letter = '-';
  SerialTestLine caller;
  caller.type("more text\r");
  // The text was sent before the line dropped. The discard must notice the lost carrier and
  // return, not go on waiting for quiet.
  caller.hang_up();
  discard_type_ahead();
  EXPECT_TRUE(call_state.call_ended);
}

// -- input_line -----------------------------------------------------------

struct LineCase {
  const char* name;
  std::string preset;
  std::string keys;
  std::uint16_t maxlen;
  bool echo;
  bool auto_enter;
  std::string expected_line;
  std::string expected_sent;  // after the preset text
};

TEST_F(InputTest, LineEditorCases) {
  // A tab fills with blanks: from 5 or 4 characters up to 8, but from 9 only to the limit of 10. A
  // key past the limit is dropped with kFull, an accent is refused without a sound, and a control
  // key is refused with kRefused. The auto enter case has no Enter in its keys: the third
  // character ends the line.
  const LineCase cases[] = {
      {"plain", "", "abc\r", 10, true, false, "abc", "abc"},
      {"backspace", "", "ab\bc\r", 10, true, false, "ac", "ab" + kErase + "c"},
      {"delete", "", "ab\x7f\r", 10, true, false, "a", "ab" + kErase},
      {"backspace on empty", "", "\b\r", 10, true, false, "", ""},
      {"escape erases all", "",
       "abc\x1b"
       "d\r",
       10, true, false, "d", "abc" + kErase + kErase + kErase + "d"},
      {"preset is edited", "xy", "\bz\r", 10, true, false, "xz", kErase + "z"},
      {"full line", "", "abcd\r", 3, true, false, "abc", "abc" + kFull},
      {"auto enter", "", "abc", 3, true, true, "abc", "abc"},
      {"tab 5 to 8", "12345", "\t\r", 10, true, false, "12345   ", "   "},
      {"tab 9 to 10", "123456789", "\t\r", 10, true, false, "123456789 ", " "},
      {"tab on a stop", "1234", "\t\r", 10, true, false, "1234    ", "    "},
      {"box drawing accepted", "", "\xC8\r", 10, true, false, "\xC8", "\xC8"},
      {"accent refused", "", "\x82\r", 10, true, false, "", ""},
      {"control refused", "", "a\x01\r", 10, true, false, "a", "a" + kRefused},
      {"line feed ignored", "", "a\n\r", 10, true, false, "a", "a"},
      {"masked echo", "", "pw\r", 20, false, false, "pw", ".."},
      {"escape in a message line", "", "a\x1b\r", 10, true, true, "a\x1b", "a\x1b"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    // Only the message line case has this on; there Esc is stored as a character, while in the
    // other Esc case it empties the line.
    board_config.esc_in_line_input = std::string_view(c.name) == "escape in a message line";
    type(c.keys);
    Text<255> s(c.preset);
    input_line(s, c.maxlen, c.echo, c.auto_enter);
    EXPECT_EQ(s, c.expected_line);
    EXPECT_EQ(take_sent(), c.preset + c.expected_sent);
    EXPECT_EQ(output_state.line_counter, 1);
  }
}

// A remote caller's terminal keys at a prompt: each sequence is dropped whole.
TEST_F(InputTest, TerminalKeySequencesAreNeverTypedIntoTheLine) {
  struct SequenceLineCase {
    const char* name;
    std::string keys;
    bool message_line;  // auto_enter with the board letting Esc through
    std::string expected_line;
    std::string expected_sent;
  };
  // In the length limit case Esc, the bracket and 15 of the 20 digits are swallowed, 17 bytes in
  // all; the five digits left and the tilde are then typed as text. An Enter inside a sequence
  // still counts as Enter, so a broken sequence cannot hang the prompt.
  const SequenceLineCase cases[] = {
      {"Del", "ab\x1b[3~c\r", false, "abc", "abc"},
      {"Up", "ab\x1b[Ac\r", false, "abc", "abc"},
      {"application mode Left", "ab\x1bODc\r", false, "abc", "abc"},
      {"End", "ab\x1b[4~\x1b[F\x1bOFc\r", false, "abc", "abc"},
      {"F1 to F12", "a\x1bOP\x1b[11~\x1b[[A\x1b[15~\x1b[24~b\r", false, "ab", "ab"},
      {"xterm Ctrl-Right", "a\x1b[1;5Cb\r", false, "ab", "ab"},
      {"Shift-Tab", "a\x1b[Zb\r", false, "ab", "ab"},
      {"Esc and a letter erases, then types",
       "ab\x1b"
       "c\r",
       false, "c", "ab" + kErase + kErase + "c"},
      {"Enter breaks a sequence off and ends the line", "ab\x1b[1\r", false, "ab", "ab"},
      {"a sequence in a message line", "ab\x1b[3~c\r", true, "abc", "abc"},
      {"the Esc key in a message line", "ab\x1b\r", true, "ab\x1b", "ab\x1b"},
      {"the rest after the length limit is text", "\x1b[" + std::string(20, '1') + "~\r", false,
       "11111~", "11111~"},
  };
  for (const SequenceLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    board_config.esc_in_line_input = c.message_line;
    type(c.keys);
    Text<255> s;
    input_line(s, 40, true, c.message_line);
    EXPECT_EQ(s, c.expected_line);
    EXPECT_EQ(take_sent(), c.expected_sent);
  }
}

TEST_F(InputTest, AnEscThatFillsAMessageLineLeavesTheNextKeyForTheNextLine) {
  board_config.esc_in_line_input = true;
  // Esc is the third character and fills the line, but only the key after it can tell whether a
  // sequence follows. That key, the c, must not be lost.
  type(
      "ab\x1b"
      "cd\r");
  Text<255> s;
  input_line(s, 3, true, true);
  EXPECT_EQ(s, "ab\x1b");
  s.clear();
  input_line(s, 3, true, true);
  EXPECT_EQ(s, "cd");
}

TEST_F(InputTest, AutoEnterLeavesTheNextKeysForTheNextLine) {
  type("abcdef\r");
  Text<255> s;
  input_line(s, 3, true, true);
  EXPECT_EQ(s, "abc");
  // Text left in s would be taken as a preset and shown again, filling the next line before a key
  // is read.
  s.clear();
  input_line(s, 3, true, true);
  EXPECT_EQ(s, "def");
}

TEST_F(InputTest, AccentedLettersPassWhenTheBoardAcceptsAllInput) {
  board_config.accept_all_input = true;
  type("\x82\r");
  Text<255> s;
  input_text(s, 10);
  EXPECT_EQ(s, "\x82");
}

TEST_F(InputTest, FilterTable) {
  std::string passed;
  // The counter is an int because an 8-bit one would wrap to 0 before reaching 256. Key 0 cannot
  // be told from a refusal, so it counts as refused.
  for (int k = 0; k < 256; ++k) {
    if (filter_key(static_cast<std::uint8_t>(k)) != 0) passed += static_cast<char>(k);
  }
  std::string expected = "\x08\x09\x0d\x1b\x1c\x1d\x1f";
  for (int k = 32; k <= 127; ++k) expected += static_cast<char>(k);
  // The gap between 223 and 247 takes in 227, so a typed 227 cannot pass for the sign that the
  // call has ended.
  for (int k = 169; k <= 223; ++k) expected += static_cast<char>(k);
  for (int k = 247; k <= 250; ++k) expected += static_cast<char>(k);
  EXPECT_EQ(passed, expected);
}

TEST_F(InputTest, CallEndedDuringLineInputReturns227) {
  call_state.call_ended = true;
  Text<255> s;
  send_text("Name? ");
  input_line(s, 10, true, false);
  EXPECT_EQ(s, "\xE3");
  EXPECT_EQ(output_state.current_line, "Name? ");  // not updated
}

TEST_F(InputTest, TheLineCopyHoldsPromptAndAnswerAfterward) {
  send_text("Name? ");
  type("Bob\r");
  Text<255> s;
  input_line(s, 10, true, false);
  // The editor sends no newline for Enter, so prompt and answer are still together on the current
  // line.
  EXPECT_EQ(output_state.current_line, "Name? Bob");
}

TEST_F(InputTest, LocalCtrlKShowsCaretKThenThePromptAndTheTypedText) {
  send_text("Name? ");
  take_sent();
  // The keys come in pieces so that Ctrl-K, code 11, arrives when ab is already on the screen.
  type_when_waiting({"ab", "\x0b", "c\r"});
  Text<255> s;
  input_line(s, 10, true, false);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(take_sent(), "ab^K\r\n\rName? abc");
}

TEST_F(InputTest, HiddenInputStaysHiddenWhenItsLineIsDrawnAgain) {
  // Ctrl-K while a password is typed: the redraw, the line copy and a preset show dots.
  send_text("Password? ");
  take_sent();
  type_when_waiting({"pw", "\x0b", "d\r"});
  Text<255> s;
  input_line(s, 20, false, false);
  EXPECT_EQ(s, "pwd");
  // Two dots for pw, the caret form of Ctrl-K, then the prompt with the same two dots and a third
  // for the d.
  EXPECT_EQ(take_sent(), "..^K\r\n\rPassword? ...");
  EXPECT_EQ(output_state.current_line, "Password? ...");

  fresh();
  type("\r");
  Text<255> preset("key");
  input_line(preset, 20, false, false);
  EXPECT_EQ(take_sent(), "...");
}

TEST_F(InputTest, ADisturbedScreenRedrawsThePromptOnEntry) {
  send_text("Name? ");
  take_sent();
  output_state.line_counter = 3001;
  type("x\r");
  Text<255> s("ab");
  input_line(s, 10, true, false);
  // The preset appears once, after the redrawn prompt; it is not also shown before it.
  EXPECT_EQ(take_sent(), "\rName? abx");
}

// The sysop writes over the screen while the caller types "x", then Enter.
int disturb_stage = 0;
// Runs before each wait step: the first asks for a redraw and types x, the second presses Enter,
// and later ones only count. Enter comes a step later so that the redraw happens while the line is
// still open.
void disturb_the_screen() {
  if (disturb_stage == 0) {
    request_redraw();
    platform_screen_push_keys("x");
  } else if (disturb_stage == 1) {
    platform_screen_push_keys("\r");
  }
  ++disturb_stage;
}

TEST_F(InputTest, ARedrawRequestRedrawsThePromptAndTheTypedText) {
  send_text("Name? ");
  take_sent();
  disturb_stage = 0;
  platform_add_before_wait(disturb_the_screen);
  Text<255> s("ab");
  input_line(s, 10, true, false);
  platform_remove_before_wait(disturb_the_screen);
  EXPECT_EQ(s, "abx");
  // The x is echoed first, and the redraw then repeats the prompt with all three characters.
  EXPECT_EQ(take_sent(), "abx\rName? abx");
  EXPECT_EQ(output_state.line_counter, 1);
}

TEST_F(InputTest, TheTypeAheadIsDroppedByARedraw) {
  send_text("Name? ");
  output_state.type_ahead = "zz";
  output_state.line_counter = 3001;
  type("x\r");
  Text<255> s;
  input_line(s, 10, true, false);
  EXPECT_EQ(s, "x");
}

TEST_F(InputTest, RequestRedraw) {
  output_state.type_ahead = "abc";
  request_redraw();
  EXPECT_EQ(output_state.type_ahead, "");
  EXPECT_EQ(output_state.line_counter, kLineCounterRedraw);
}

TEST_F(InputTest, WrapErase) {
  struct Case {
    std::string line;
    std::uint16_t limit;
    std::uint16_t expected_pos;
    int erased;
  };
  // In the second case pos 8 is the blank before "three", and 13 - 8 = 5 characters are rubbed
  // out. A pos one past the end, such as 6 for the five letters of "short", means that nothing is
  // carried over.
  const Case cases[] = {
      {"short", 72, 6, 0},          // fits: nothing carried over
      {"one two three", 10, 8, 5},  // "three" goes to the next line
      {"one two ", 7, 9, 0},        // ends in a blank
      {"abcdefghijkl", 10, 2, 10},  // no blank: all but the first character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    take_sent();
    std::uint16_t pos = 0;
    wrap_erase(Text<255>(c.line), pos, c.limit);
    EXPECT_EQ(pos, c.expected_pos);
    std::string expected;
    for (int i = 0; i < c.erased; ++i) expected += kErase;
    // The line break is sent whether or not anything was rubbed out.
    EXPECT_EQ(take_sent(), expected + "\r\n");
  }
}

// -- the command line -----------------------------------------------------

TEST_F(InputTest, StackedAnswersAreTakenOneWordAtATime) {
  struct Case {
    std::string typed;
    std::vector<std::string> words;
  };
  // A blank and a semicolon side by side are two separators, so "b ;c" has an empty word in the
  // middle, while blanks at the start give none. The empty word at the end shows that the line is
  // used up.
  const Case cases[] = {
      {"r;3;y", {"R", "3", "Y", ""}},
      {"a,b;c d", {"A", "B", "C", "D", ""}},
      {"b ;c", {"B", "", "C", ""}},
      {"  x  ", {"X", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    type(c.typed + "\r");
    read_command();
    for (const std::string& w : c.words) {
      get_command_word();
      EXPECT_EQ(input_state.input_word, w);
    }
  }
}

TEST_F(InputTest, NonStopSuffix) {
  struct Case {
    std::string typed;
    std::string command_line;
    bool non_stop;
  };
  // The suffix counts only at the end and after a separator: NS alone remains a command, and in
  // "ns x" it is an ordinary word.
  const Case cases[] = {
      {"list ns", "LIST", true},
      {"a;NS", "A", true},
      {"NS", "NS", false},
      {"ns x", "NS X", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    type(c.typed + "\r");
    read_command();
    EXPECT_EQ(input_state.command_line, c.command_line);
    // There is no fresh() between the cases, so the plain lines also show that non-stop does not
    // carry over from the line before.
    EXPECT_EQ(output_state.line_counter == kLineCounterNonStop, c.non_stop);
  }
}

TEST_F(InputTest, ReadCommandLineWithALengthErasesThePromptLine) {
  send_text("Go? ");
  type("ab\r");
  take_sent();
  // 4 is the length of "Go? ". The blanks between the two carriage returns wipe the line and leave
  // the cursor at its start.
  read_command_line(4);
  // The typed characters are counted in the line copy and again in n.
  EXPECT_EQ(take_sent(), "ab\r" + std::string(2 + 6, ' ') + "\r");
}

TEST_F(InputTest, NextWordCutsLongWordsAt128) {
  Text<255> s(std::string(200, 'w') + " next");
  EXPECT_EQ(next_word(s).size(), 128u);
  // The 72 characters over the limit are dropped with the word and do not come back as a second
  // one.
  EXPECT_EQ(s, "next");
}

TEST_F(InputTest, UngetCommandWord) {
  input_state.input_word = "R";
  input_state.command_line = "3 Y";
  unget_command_word();
  EXPECT_EQ(input_state.command_line, "R 3 Y");
  // With no word to put back, no blank is added in front, and the trailing blanks are trimmed all
  // the same.
  input_state.input_word.clear();
  input_state.command_line = "3  ";
  unget_command_word();
  EXPECT_EQ(input_state.command_line, "3");
}

TEST_F(InputTest, GetCommandWordEndsTheStoppedState) {
  output_state.line_counter = 1500;
  get_command_word();
  EXPECT_EQ(output_state.line_counter, 1);
  // Not every high count is reset: 2000 has to come through unchanged.
  output_state.line_counter = 2000;
  get_command_word();
  EXPECT_EQ(output_state.line_counter, 2000);
}

// -- prompts --------------------------------------------------------------

TEST_F(InputTest, PromptNumber) {
  struct Case {
    std::string typed;
    std::uint8_t expected;
  };
  // An empty answer or one that is no number keeps 12. The value has 8 bits, so 300 is taken as
  // 300 - 256 = 44, and of "7;9" only the first word is used.
  const Case cases[] = {{"", 12}, {"0", 0}, {"300", 44}, {"X", 12}, {"7;9", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    fresh();
    output_state.graphics = true;
    type(c.typed + "\r");
    std::uint8_t value = 12;
    prompt_number("Number?", value);
    EXPECT_EQ(value, c.expected);
    const std::string prompt = "\x1b[0;1;33mNumber? \x1b[0;1;32m(0)=none, (Enter)='12'? \x1b[0m";
    // Only the start is compared, because the echo of the typed answer follows the prompt.
    EXPECT_EQ(take_sent().substr(0, prompt.size()), prompt);
  }
}

TEST_F(InputTest, PromptNumberWithoutDefaultAndWithAStackedAnswer) {
  type("5\r");
  std::uint8_t value = 0;
  prompt_number("Line", value);
  // With no default the prompt offers no "(0)=none"; the expected text is 19 characters long.
  EXPECT_EQ(take_sent().substr(0, 19), "Line (Enter)=none? ");
  EXPECT_EQ(value, 5);
  input_state.command_line = "9";
  prompt_number("Line", value);
  EXPECT_EQ(take_sent(), "");  // the answer was waiting: no prompt
  EXPECT_EQ(value, 9);
}

TEST_F(InputTest, PromptNone) {
  type("help\r");
  prompt_none("Topic?");
  // The echo keeps the lower case as typed; only the stored command line is turned into capitals.
  EXPECT_EQ(take_sent(), "Topic? (Enter)=none? help\r\n");
  EXPECT_EQ(input_state.command_line, "HELP");
}

}  // namespace

}  // namespace lintel
