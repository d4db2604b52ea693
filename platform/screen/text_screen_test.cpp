#include "platform/screen/text_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/screen/cp437.h"
#include "platform/time/timeslice.h"

namespace {

// Writes text a byte at a time and then whole, each on a screen that prepare() set up: the
// two screens must be the same.
template <typename Prepare>
void expect_whole_as_byte_by_byte(const std::string& text, Prepare prepare) {
  prepare();
  for (char c : text) platform_screen_write(std::string_view(&c, 1));
  std::string byte_by_byte = platform_screen_dump();
  prepare();
  platform_screen_write(text);
  EXPECT_EQ(platform_screen_dump(), byte_by_byte);
}

class TextScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { platform_screen_reset_for_test(); }

  static std::string row(int r) { return platform_screen_row_text(r); }
  static std::string row_start(int r, std::size_t n) { return row(r).substr(0, n); }
};

TEST_F(TextScreenTest, ControlCharactersActAsOnTheDosConsole) {
  platform_screen_write("abc\rX");
  EXPECT_EQ(row_start(1, 4), "Xbc ");
  platform_screen_write("\nYZ");  // LF keeps the column
  EXPECT_EQ(row_start(2, 4), " YZ ");
  platform_screen_write("\b\bW");  // BS moves left without erasing
  EXPECT_EQ(row_start(2, 4), " WZ ");
  platform_screen_write("\r\b\b\a");  // BS stops at column 1; BEL shows nothing
  EXPECT_EQ(platform_screen_where_x(), 1);
  EXPECT_EQ(row_start(2, 4), " WZ ");
  platform_screen_write("\tT\tU");
  EXPECT_EQ(platform_screen_cell(9, 2).ch, 'T');
  EXPECT_EQ(platform_screen_cell(17, 2).ch, 'U');
  platform_screen_write("\r\n\x01\x1a\x7f");  // other controls are glyphs
  EXPECT_EQ(row_start(3, 3), "\x01\x1a\x7f");
}

TEST_F(TextScreenTest, WritingWrapsAndScrollsInsideTheWindow) {
  platform_screen_write("top");
  platform_screen_window(11, 2, 20, 4);  // 10 columns, 3 rows
  EXPECT_EQ(platform_screen_where_x(), 1);
  platform_screen_set_text_attr(0x1E);
  platform_screen_write("0123456789abcdefghij");  // fills two rows exactly
  EXPECT_EQ(platform_screen_where_y(), 3);
  EXPECT_EQ(platform_screen_where_x(), 1);
  platform_screen_write("KLMNOPQRSTuv");  // last row full: scrolls at once
  EXPECT_EQ(row(2).substr(10, 10), "abcdefghij");
  EXPECT_EQ(row(3).substr(10, 10), "KLMNOPQRST");
  EXPECT_EQ(row(4).substr(10, 10), "uv        ");
  EXPECT_EQ(platform_screen_cell(13, 4).attr, 0x1E);  // the new row takes the attribute
  EXPECT_EQ(row_start(1, 3), "top");                  // outside the window: untouched
  EXPECT_EQ(row(2).substr(0, 10), std::string(10, ' '));
  EXPECT_EQ(platform_screen_cell(21, 3).ch, ' ');
}

// Full-width scrolls turn rows rather than move cells; later narrow scrolls and reads must
// still see each row where it is on the screen.
// A text written whole is looked at 16 bytes at a time where it can be; written a byte at a
// time it never is. Both must leave the same screen, wherever the controls fall.
TEST_F(TextScreenTest, ATextWrittenWholeLeavesTheScreenAsWrittenByteByByte) {
  std::vector<std::string> texts = {
      std::string(200, 'g'),
      "Line 00001 of the long story, sent to a caller non-stop.\r\n",
      std::string(79, 'x') + "\r\n" + std::string(81, 'y') + "\n\r",
      "tab\tand a bell\a and a back\bspace" + std::string(40, 'z') + "\t\t!",
      std::string("\x1b[0m\x01\x0e\x1f\xff") + std::string(30, 'q'),
  };
  // Each control byte at the edges of the 16-byte blocks.
  for (char control : {'\a', '\b', '\t', '\n', '\r'}) {
    for (std::size_t at : {0, 1, 15, 16, 17, 31, 32, 47, 48, 63}) {
      std::string text(70, 'a' + static_cast<char>(at % 26));
      text[at] = control;
      texts.push_back(text);
    }
  }
  struct Start {
    ScreenWindow window;
    int column, row;  // the cursor, in the window
  };
  const Start starts[] = {
      {{1, 1, kScreenColumns, kScreenDefaultRows}, 1, 1},
      {{1, 1, kScreenColumns, kScreenDefaultRows}, 75, kScreenDefaultRows},  // last row
      {{1, 1, kScreenColumns, 23}, kScreenColumns, 23},  // last column of the caller window
      {{10, 3, 30, 8}, 15, 6},                           // a narrow window
  };
  for (const Start& start : starts) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::PrintToString(text) + " at " + std::to_string(start.column) + "," +
                   std::to_string(start.row));
      auto prepare = [&] {
        platform_screen_reset_for_test();
        platform_screen_write(std::string(kScreenColumns * kScreenDefaultRows, '.'));
        platform_screen_window(start.window.left, start.window.top, start.window.right,
                               start.window.bottom);
        platform_screen_set_text_attr(0x1E);
        platform_screen_gotoxy(start.column, start.row);
      };
      expect_whole_as_byte_by_byte(text, prepare);
    }
  }
}

// The scan marks every byte below 0Eh, glyphs too (00h-06h, 0Bh, 0Ch); a control after such
// a glyph, in its word or the next, and texts of exactly the window's width must leave the
// screen as written a byte at a time.
TEST_F(TextScreenTest, GlyphsBelow0EhAndTextsAsWideAsTheWindowLeaveTheScreenAsByteByByte) {
  std::vector<std::string> texts;
  for (char glyph : {'\x00', '\x01', '\x06', '\x0b', '\x0c'}) {
    for (char control : {'\a', '\b', '\t', '\n', '\r'}) {
      for (std::size_t at : {0, 5, 7, 14, 22}) {
        for (std::size_t gap : {1, 2, 9}) {
          std::string text(40, static_cast<char>('a' + at));
          text[at] = glyph;
          text[at + gap] = control;
          texts.push_back(text);
        }
      }
    }
    texts.push_back(std::string(30, 'k') + glyph + std::string(20, 'l'));
  }
  const ScreenWindow windows[] = {
      {1, 1, kScreenColumns, kScreenDefaultRows},
      {1, 1, kScreenColumns, 23},
      {10, 3, 30, 8},
      {1, 20, 16, 22},
  };
  for (const ScreenWindow& w : windows) {
    int width = w.right - w.left + 1;
    std::vector<std::string> all = texts;
    all.push_back(std::string(width, 'w') + "\r\n" + std::string(width, 'v') + "\r\n");
    all.push_back(std::string(3 * width, 'u'));
    all.push_back(std::string(width - 1, 't') + "\t" + std::string(width, 's'));
    for (const std::string& text : all) {
      SCOPED_TRACE(testing::PrintToString(text) + " in a window " + std::to_string(width) +
                   " wide");
      auto prepare = [&] {
        platform_screen_reset_for_test();
        platform_screen_write(std::string(kScreenColumns * kScreenDefaultRows, '.'));
        platform_screen_window(w.left, w.top, w.right, w.bottom);
        platform_screen_set_text_attr(0x2F);
        platform_screen_gotoxy(1, w.bottom - w.top + 1);
      };
      expect_whole_as_byte_by_byte(text, prepare);
    }
  }
}

// The texts of 16 bytes and more end in a block that overlaps the one before: a glyph below
// 20h already passed there, and glyphs 0Eh to 1Fh (ESC among them) next to a control, must
// leave the screen as written a byte at a time.
TEST_F(TextScreenTest, GlyphsUpTo1FhAndTheLastBlockLeaveTheScreenAsByteByByte) {
  std::vector<std::string> texts;
  for (std::size_t size : {16, 17, 23, 31, 33}) {
    for (char glyph : {'\x0e', '\x1a', '\x1b', '\x1f'}) {
      for (std::size_t glyph_at : {std::size_t{0}, size - 12, size - 4, size - 1}) {
        for (std::size_t control_at : {size - 3, size - 1}) {
          std::string text(size, 'c');
          text[glyph_at] = glyph;
          if (control_at != glyph_at) text[control_at] = '\n';
          texts.push_back(text);
        }
      }
    }
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    auto prepare = [] {
      platform_screen_reset_for_test();
      platform_screen_window(1, 1, kScreenColumns, 23);
      platform_screen_set_text_attr(0x4E);
      platform_screen_gotoxy(60, 23);
    };
    expect_whole_as_byte_by_byte(text, prepare);
  }
}

// Writing to the first ESC is the write of the bytes before it, and says where it stopped.
TEST_F(TextScreenTest, WriteToEscapeIsTheWriteOfTheBytesBeforeTheFirstEscape) {
  struct Case {
    std::string text;
    std::size_t escape;  // where the first ESC is, or the text's size
  };
  const std::string line = "Line 00001 of the long story, sent to a caller non-stop.\r\n";
  std::vector<Case> cases = {
      {"", 0},
      {"\x1b[0m", 0},
      {"\x1b", 0},
      {"no sequence at all", 18},
      {line, line.size()},
      {line + "\x1b[1;33m" + line, line.size()},
      {"\r\n\x1b[K", 2},
      {"\t\x01\x1a\x1f\x1b\x1b", 4},
      {std::string(100, 'w') + "\x1b[2J", 100},
  };
  for (std::size_t at : {1, 15, 16, 17, 31, 32, 47}) {
    std::string text(60, 'e');
    text[at] = '\x1b';
    text[at / 2] = '\x0f';  // a glyph below 20h before it
    cases.push_back({text, at});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    auto prepare = [] {
      platform_screen_reset_for_test();
      platform_screen_write(std::string(kScreenColumns * kScreenDefaultRows, '.'));
      platform_screen_window(1, 1, kScreenColumns, 23);
      platform_screen_set_text_attr(0x1E);
      platform_screen_gotoxy(70, 23);
    };
    prepare();
    if (c.escape > 0) platform_screen_write(c.text.substr(0, c.escape));
    std::string expected = platform_screen_dump();
    prepare();
    EXPECT_EQ(platform_screen_write_to_escape(c.text), c.escape);
    EXPECT_EQ(platform_screen_dump(), expected);
  }
}

// Each scroll brings in a blank row in the current attribute, whatever stood in the row that
// left at the top; the rows outside the window stay.
TEST_F(TextScreenTest, AScrollBringsInABlankRowInTheCurrentAttribute) {
  const ScreenWindow windows[] = {
      {1, 1, kScreenColumns, kScreenDefaultRows},
      {1, 1, kScreenColumns, 23},
      {1, 3, kScreenColumns, 6},
      {5, 3, 60, 6},
  };
  for (const ScreenWindow& w : windows) {
    SCOPED_TRACE("window rows " + std::to_string(w.top) + " to " + std::to_string(w.bottom) +
                 ", columns " + std::to_string(w.left) + " to " + std::to_string(w.right));
    platform_screen_reset_for_test();
    // Every cell but the last, which would scroll the screen.
    platform_screen_write(std::string(kScreenColumns * kScreenDefaultRows - 1, '.'));
    platform_screen_window(w.left, w.top, w.right, w.bottom);
    platform_screen_set_text_attr(0x5A);
    platform_screen_gotoxy(1, w.bottom - w.top + 1);
    for (int scroll = 0; scroll < 3; ++scroll) platform_screen_write("\n");
    int width = w.right - w.left + 1;
    for (int row = w.bottom - 2; row <= w.bottom; ++row) {
      EXPECT_EQ(row_start(row, kScreenColumns).substr(w.left - 1, width), std::string(width, ' '))
          << "row " << row;
      for (int column = w.left; column <= w.right; ++column) {
        ASSERT_EQ(platform_screen_cell(column, row).attr, 0x5A) << column << "," << row;
      }
    }
    EXPECT_EQ(platform_screen_cell(w.left, w.bottom - 3).ch, '.');
    if (w.top > 1) EXPECT_EQ(row(w.top - 1), std::string(kScreenColumns, '.'));
    if (w.bottom < kScreenDefaultRows)
      EXPECT_EQ(row(w.bottom + 1), std::string(kScreenColumns, '.'));
  }
}

TEST_F(TextScreenTest, ScrollingFullWidthThenNarrowKeepsEveryRowInPlace) {
  platform_screen_write("top");
  platform_screen_gotoxy(1, 25);
  platform_screen_write("foot");
  platform_screen_window(1, 3, 80, 6);  // full width, 4 rows
  for (const char* line : {"l1\r\n", "l2\r\n", "l3\r\n", "l4\r\n", "l5\r\n", "l6"}) {
    platform_screen_write(line);
  }
  platform_screen_window(5, 4, 10, 6);  // narrow, inside the rows just turned
  platform_screen_gotoxy(1, 3);
  platform_screen_write("n1\r\nn2");
  struct Case {
    int row;
    const char* start;
  } cases[] = {
      {1, "top   "}, {2, "      "}, {3, "l3    "},  {4, "l4    "},
      {5, "l5  n1"}, {6, "l6  n2"}, {25, "foot  "},
  };
  for (const Case& c : cases) EXPECT_EQ(row_start(c.row, 6), c.start) << "row " << c.row;
}

TEST_F(TextScreenTest, InvalidWindowAndPositionsAreIgnored) {
  platform_screen_window(1, 1, 80, 10);
  platform_screen_gotoxy(5, 6);
  const int bad[][4] = {
      {0, 1, 80, 10}, {1, 1, 81, 10}, {1, 1, 80, 26}, {10, 1, 9, 10}, {1, 5, 80, 4}};
  for (const auto& w : bad) platform_screen_window(w[0], w[1], w[2], w[3]);
  EXPECT_EQ(platform_screen_window_bounds().bottom, 10);
  for (const auto& p : {std::pair{0, 1}, {81, 1}, {1, 11}, {1, 0}}) {
    platform_screen_gotoxy(p.first, p.second);
  }
  EXPECT_EQ(platform_screen_where_x(), 5);
  EXPECT_EQ(platform_screen_where_y(), 6);
  platform_screen_gotoxy(80, 10);
  EXPECT_EQ(platform_screen_where_x(), 80);
}

TEST_F(TextScreenTest, ClearingUsesTheCurrentAttribute) {
  platform_screen_write("first line\r\nsecond line");
  platform_screen_gotoxy(4, 1);
  platform_screen_set_text_attr(0x4F);
  platform_screen_clear_eol();
  EXPECT_EQ(row_start(1, 5), "fir  ");
  EXPECT_EQ(platform_screen_cell(3, 1).attr, 0x07);
  EXPECT_EQ(platform_screen_cell(80, 1).attr, 0x4F);
  EXPECT_EQ(platform_screen_where_x(), 4);
  platform_screen_window(1, 2, 80, 25);
  platform_screen_set_text_attr(0x17);
  platform_screen_clear_window();
  EXPECT_EQ(row_start(1, 3), "fir");
  EXPECT_EQ(row(2), std::string(80, ' '));
  EXPECT_EQ(platform_screen_cell(40, 25).attr, 0x17);
  EXPECT_EQ(platform_screen_where_y(), 1);
}

TEST_F(TextScreenTest, ScriptedKeys) {
  EXPECT_FALSE(platform_screen_key_pressed());
  EXPECT_EQ(platform_screen_read_key(), kScreenNoKey);  // none can come
  platform_screen_push_keys(std::string("a\0\x3b", 3));
  platform_screen_push_host_input("\x1b[B\x1b");
  ASSERT_TRUE(platform_screen_key_pressed());
  const int expected[] = {'a', 0, 0x3B, 0, 0x50, 0x1B};
  for (int key : expected) EXPECT_EQ(platform_screen_read_key(), key);
  EXPECT_FALSE(platform_screen_key_pressed());
}

TEST_F(TextScreenTest, TallerScreens) {
  for (int rows : {25, 43, 50}) {
    platform_screen_reset_for_test(rows);
    EXPECT_EQ(platform_screen_rows(), rows);
    EXPECT_EQ(platform_screen_window_bounds().bottom, rows);
  }
  platform_screen_reset_for_test(30);
  EXPECT_EQ(platform_screen_rows(), 25);
}

TEST_F(TextScreenTest, DumpHasTextAsUtf8AndAttributesInHex) {
  platform_screen_reset_for_test(25);
  platform_screen_set_text_attr(0x1F);
  platform_screen_write("\xc9\xcd\xbb Hi \x01");
  std::string dump = platform_screen_dump();
  std::size_t first_end = dump.find('\n');
  EXPECT_EQ(dump.substr(0, first_end), "screen 80x25 cursor 9,1 attr 1F");
  std::string line2 = dump.substr(first_end + 1, dump.find('\n', first_end + 1) - first_end - 1);
  EXPECT_EQ(line2.substr(0, 17), "\u2554\u2550\u2557 Hi \u263A ");
  int lines = 0;
  for (char c : dump) lines += c == '\n';
  EXPECT_EQ(lines, 1 + 2 * 25);
  std::size_t attrs = dump.find("1F1F1F1F1F1F1F1F07");
  EXPECT_NE(attrs, std::string::npos);
  std::string blank_attrs;
  for (int i = 0; i < 80; ++i) blank_attrs += "07";
  EXPECT_EQ(dump.substr(dump.size() - 161), blank_attrs + "\n");
}

// In a child process: the console opened on a new 80x25 pseudo terminal as the host terminal.
// Returns the terminal's far end (non-blocking); exits with failed, or failed + 1 when the
// console stayed headless.
int open_screen_on_a_pty(int failed) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::exit(failed);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) std::exit(failed);
  struct winsize size = {25, 80, 0, 0};
  ioctl(slave, TIOCSWINSZ, &size);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  fcntl(master, F_SETFL, O_NONBLOCK);
  setenv("TERM", "xterm", 1);
  for (const char* name : {"LTL_HEADLESS", "LTL_COM1", "LTL_COM2", "LTL_COM3", "LTL_COM4"}) {
    unsetenv(name);
  }
  platform_screen_open(false);
  if (platform_screen_headless()) std::exit(failed + 1);
  return master;
}

// In a child process: the console on a pseudo terminal, one key typed ahead and nobody
// reading keys for 300 ms, as in a delay. Exits 0 when the waits blocked (a handful of them)
// and the key is still there to read.
[[noreturn]] void wait_with_a_key_typed_ahead() {
  int master = open_screen_on_a_pty(2);
  if (write(master, "x", 1) != 1) std::exit(2);

  int waits = 0;
  char drawn[4096];
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end) {
    platform_give_up_time();
    ++waits;
    while (read(master, drawn, sizeof drawn) > 0) {
    }
  }
  std::uint8_t key = platform_screen_read_key();
  std::fprintf(stderr, "waits %d, key %d\n", waits, key);
  std::exit(waits <= 20 && key == 'x' ? 0 : 1);
}

// A fresh process (threadsafe style), so that no earlier test has given the screen to tests.
TEST(TextScreenHostTest, AKeyTypedAheadDoesNotMakeWaitsSpin) {
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(wait_with_a_key_typed_ahead(), testing::ExitedWithCode(0), "key 120");
  GTEST_FLAG_SET(death_test_style, style);
}

std::string drained(int master) {
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  return all;
}

// In a child process on a pseudo terminal: the answer to a key is drawn once, at the wait
// after it; output that goes on streaming is drawn after a few milliseconds without a wait.
// Exits with the number of the step that drew at the wrong moment, 0 when none did.
[[noreturn]] void draw_at_the_wait_and_while_streaming() {
  int master = open_screen_on_a_pty(20);
  platform_screen_draw();
  drained(master);
  usleep(20 * 1000);  // the door sat waiting for the key

  platform_screen_write("echo");
  platform_screen_flush();
  if (drained(master).find("echo") != std::string::npos) std::exit(1);
  platform_give_up_time();
  if (drained(master).find("echo") == std::string::npos) std::exit(2);

  platform_screen_write(" streaming");
  platform_screen_flush();
  usleep(20 * 1000);
  platform_screen_write(" on");
  platform_screen_flush();
  if (drained(master).find("streaming on") == std::string::npos) std::exit(3);
  std::exit(0);
}

TEST(TextScreenHostTest, DrawsTheAnswerToAKeyAtTheWaitAndStreamingOutputAsItGoes) {
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(draw_at_the_wait_and_while_streaming(), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// The characters a terminal was sent, in the order sent: each escape sequence and control
// byte becomes one blank.
std::string written_characters(const std::string& output) {
  std::string text;
  for (std::size_t i = 0; i < output.size(); ++i) {
    auto c = static_cast<unsigned char>(output[i]);
    if (c == 0x1B && i + 1 < output.size() && output[i + 1] == '[') {
      for (i += 2; i < output.size() && !(output[i] >= 0x40 && output[i] <= 0x7E); ++i) {
      }
    } else if (c == 0x1B && i + 1 < output.size() &&
               (output[i + 1] == '(' || output[i + 1] == ')')) {
      i += 2;
    } else if (c == 0x1B) {
      ++i;
    }
    text.push_back(c >= 0x20 && c != 0x7F ? static_cast<char>(c) : ' ');
  }
  return text;
}

// In a child process on a pseudo terminal: rows turned by full-width scrolls, then moved by a
// narrow one, drawn as they go; then the whole screen drawn again (as after a resize) must
// show every row's words in screen order, rows that did not change since the last draw too.
[[noreturn]] void draw_everything_again_after_scrolls() {
  int master = open_screen_on_a_pty(30);
  platform_screen_gotoxy(1, 25);
  platform_screen_write("foot-row");
  platform_screen_window(1, 1, 80, 23);
  char line[16];
  for (int n = 1; n <= 40; ++n) {
    std::snprintf(line, sizeof line, "<%02d>\r\n", n);
    platform_screen_write(line);
    if (n % 7 == 0) platform_screen_draw();
  }
  platform_screen_window(5, 4, 12, 6);
  platform_screen_write("n1\r\nn2\r\nn3\r\nn4");
  platform_screen_draw();
  platform_screen_window(1, 1, 80, 23);
  platform_screen_gotoxy(1, 23);
  platform_screen_write("<41>\r\n<42>");
  platform_screen_draw();
  drained(master);

  std::raise(SIGWINCH);
  platform_screen_draw();
  std::string shown = written_characters(drained(master));
  std::size_t at = 0;
  for (int row = 1; row <= kScreenDefaultRows; ++row) {
    std::string text = platform_screen_row_text(row);
    for (std::size_t start = text.find_first_not_of(' '); start != std::string::npos;) {
      std::size_t end = std::min(text.find(' ', start), text.size());
      std::string word = text.substr(start, end - start);
      at = shown.find(word, at);
      if (at == std::string::npos) {
        std::fprintf(stderr, "row %d: %s not drawn\n", row, word.c_str());
        std::exit(1);
      }
      at += word.size();
      start = text.find_first_not_of(' ', end);
    }
  }
  std::exit(0);
}

TEST(TextScreenHostTest, AWholeRedrawShowsEveryRowWhereItIsAfterScrolls) {
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(draw_everything_again_after_scrolls(), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(Cp437Test, GlyphsOfControlAndHighBytes) {
  const std::pair<int, char32_t> cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x0A, U'\u25D9'}, {0x1B, U'\u2190'},
      {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB3, U'\u2502'},
      {0xC4, U'\u2500'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'},
  };
  for (auto [byte, ch] : cases) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(byte)), ch) << byte;
  }
  // Every byte but 00h (shown as a blank) maps back to itself.
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(byte))), byte);
  }
  EXPECT_EQ(unicode_to_cp437(U'\u20AC'), -1);
}

}  // namespace
