/*
 * Runs the text file operations against host files and checks both their results and the bytes
 * that end up on disk. Reading with read_host_file while a file is still open shows what its
 * 128-byte buffer holds back. Failures the operations do not return are looked for in trace_lines
 * or dos_file_layer_state. A TextFile is bound first, then opened by reset, rewrite or append, and
 * its last output reaches DOS at text_flush or text_close.
 */
#include "kit/files/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/files/dos_file_layer.h"
#include "kit/files/files_test_support.h"
#include "platform/dos/runtime.h"

namespace lintel {

namespace {

using files_test::read_host_file;
using files_test::trace_lines;
using files_test::write_host_file;

class TextFileTest : public files_test::FilesTest {
 protected:
  // Binds and opens a host file holding content for reading.
  TextFile open_holding(std::string_view content) {
    write_host_file(dir_ / "in.txt", content);
    TextFile f;
    text_bind(f, path("in.txt"));
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and this function
    // must return f.
    EXPECT_EQ(text_reset(f), kTextIoOk);
    return f;
  }
};

TEST_F(TextFileTest, AppendWritesOverAFinalEndOfFileMark) {
  write_host_file(dir_ / "story3", "old line\r\n\x1A");
  TextFile f;
  text_bind(f, path("STORY3"));  // another spelling reaches the same file
  ASSERT_EQ(text_append(f), kTextIoOk);
  EXPECT_EQ(f.mode, TextMode::output);
  // The 1Ah is at offset 10, right after "old line" and its CR LF, so the new text starts by
  // overwriting it.
  text_write_line(f, "new line");
  text_close(f);
  EXPECT_EQ(read_host_file(dir_ / "story3"), "old line\r\nnew line\r\n");
  EXPECT_EQ(f.mode, TextMode::closed);
  EXPECT_EQ(f.handle, -1);
}

TEST_F(TextFileTest, AppendToAMissingFileCreatesIt) {
  TextFile f;
  text_bind(f, path("new.log"));
  ASSERT_EQ(text_append(f), kTextIoOk);
  text_write(f, "a");
  text_write_line(f, "b");
  text_close(f);
  EXPECT_EQ(read_host_file(dir_ / "new.log"), "ab\r\n");
  EXPECT_TRUE(trace_lines.empty());
}

TEST_F(TextFileTest, OpeningFailuresLeaveTheFileClosed) {
  TextFile f;
  text_bind(f, path("missing.txt"));
  EXPECT_NE(text_reset(f), kTextIoOk);
  EXPECT_EQ(f.mode, TextMode::closed);
  EXPECT_TRUE(trace_lines.empty());  // a missing file is not reported
  text_bind(f, path("nodir/x.txt"));
  EXPECT_NE(text_rewrite(f), kTextIoOk);
  EXPECT_NE(text_append(f), kTextIoOk);
  // One report each from the rewrite and the append: with no such file, both go through
  // file_create.
  EXPECT_EQ(trace_lines.size(), 2u);
  EXPECT_EQ(text_write(f, "x"), kErrorFileNotOpenForOutput);
  Text<255> line;
  EXPECT_EQ(text_read_line(f, 80, line), kErrorFileNotOpenForInput);
}

TEST_F(TextFileTest, RewriteTruncatesAndLongOutputCrossesTheBuffer) {
  write_host_file(dir_ / "out.txt", "previous contents that must go");
  TextFile f;
  text_bind(f, path("out.txt"));
  ASSERT_EQ(text_rewrite(f), kTextIoOk);
  std::string long_line(300, 'x');
  text_write_line(f, long_line);
  // The line is 300 bytes plus CR LF. Flushes come at 128 and 256, and the last 46 bytes wait for
  // text_close.
  EXPECT_EQ(read_host_file(dir_ / "out.txt").size(), 256u);  // two full buffers so far
  text_close(f);
  EXPECT_EQ(read_host_file(dir_ / "out.txt"), long_line + "\r\n");
}

TEST_F(TextFileTest, FlushPassesBufferedTextOnWithoutClosing) {
  TextFile f;
  text_bind(f, path("capture"));
  ASSERT_EQ(text_rewrite(f), kTextIoOk);
  text_write(f, "part");
  EXPECT_EQ(read_host_file(dir_ / "capture"), "");
  EXPECT_EQ(text_flush(f), kTextIoOk);
  EXPECT_EQ(read_host_file(dir_ / "capture"), "part");
  text_write(f, "+more");
  text_close(f);
  EXPECT_EQ(read_host_file(dir_ / "capture"), "part+more");
}

TEST_F(TextFileTest, AFailingWriteIsReportedButNotReturned) {
  files_test::set_env("LTL_DISK_LIMIT", "0");
  platform_dos_files_reset();
  TextFile f;
  text_bind(f, path("full"));
  ASSERT_EQ(text_rewrite(f), kTextIoOk);
  // These 6 bytes only fill the buffer. The DOS write comes in text_close, which returns nothing,
  // so the layer's state has to show the failure.
  EXPECT_EQ(text_write_line(f, "lost"), kTextIoOk);
  text_close(f);
  EXPECT_TRUE(dos_file_layer_state.short_write);
}

TEST_F(TextFileTest, StandardOutputPassesEachLineOnAtOnce) {
  TextFile out;
  text_bind_standard_output(out);
  EXPECT_EQ(text_write_line(out, "hello"), kTextIoOk);
  EXPECT_EQ(trace_lines, std::vector<std::string>{"hello"});
  // For a device text_close returns before it changes the mode, so the next write is still
  // accepted.
  text_close(out);
  EXPECT_EQ(text_write_line(out, "still open"), kTextIoOk);
  EXPECT_EQ(trace_lines.size(), 2u);
}

TEST_F(TextFileTest, ReadLineCutsToTheWidthAndSkipsTheRest) {
  TextFile f = open_holding("first line is long\r\nsecond\n\r\nlast\x1Anever");
  Text<255> line;
  text_read_line(f, 5, line);
  EXPECT_EQ(line, "first");
  Text<9> narrow;
  text_read_line(f, narrow);
  EXPECT_EQ(narrow, "second");
  text_read_line(f, 80, line);
  EXPECT_EQ(line, "");
  // An empty line and the end of the data both read as "", so only text_eof tells them apart.
  EXPECT_FALSE(text_eof(f));
  text_read_line(f, 80, line);
  EXPECT_EQ(line, "last");
  EXPECT_TRUE(text_eof(f));  // 1Ah ends the data
  text_read_line(f, 80, line);
  EXPECT_EQ(line, "");
}

TEST_F(TextFileTest, ReadNumberSkipsBlanksAndTheRestOfItsLine) {
  TextFile f = open_holding("path\r\n\r\n  \t 42 and more\r\n-7\r\n300");
  Text<35> text;
  text_read_line(f, text);
  EXPECT_EQ(text_read_number(f), 42);
  EXPECT_EQ(text_read_number(f), -7);
  EXPECT_EQ(text_read_number(f), 300);
  EXPECT_EQ(text_read_number(f), 0);  // nothing left: 0
}

TEST_F(TextFileTest, ANumberThatIsNotOneIsARunTimeError) {
  TextFile f = open_holding("12abc\r\n");
  // EXPECT_EXIT runs the call in a child process, so the run-time error does not end the test
  // program.
  EXPECT_EXIT(text_read_number(f), testing::ExitedWithCode(kErrorInvalidNumericFormat), "");
}

TEST_F(TextFileTest, ReadCharDeliversEveryByteUpToTheMark) {
  // The literal is split because \x1A followed by c would be read as one longer hex escape.
  TextFile f = open_holding(
      "a\r\nb\x1A"
      "c");
  std::string got;
  for (char c; text_read_char(f, c);) got += c;
  EXPECT_EQ(got, "a\r\nb");
}

TEST_F(TextFileTest, ReadLineFastLines) {
  // A width counts the length byte, so 4 keeps three characters: "ABC" is returned, D is dropped
  // and "EF" comes next. With 300 z and width 256, 255 are kept, one is dropped and 44 remain.
  // Reading an empty file twice gives 1Ah both times.
  struct Case {
    std::string content;
    std::size_t width;
    std::vector<std::string> lines;  // successive results, the last the 1Ah of the end
  } cases[] = {
      {"AB\r\nC", 256, {"AB", "C", "\x1A"}},
      {"ABCDEF\r\n", 4, {"ABC", "EF", "\x1A"}},
      {std::string(300, 'z'), 256, {std::string(255, 'z'), std::string(44, 'z'), "\x1A"}},
      {"one\x1Atwo\n", 80, {"one", "two", "\x1A"}},  // reading goes on after a mark
      {"\r\n\n", 80, {"", "", "\x1A"}},
      {"A\x01\tB\r\n", 80, {"A\x01\tB", "\x1A"}},
      {"", 80, {"\x1A", "\x1A"}},
  };
  for (const Case& c : cases) {
    TextFile f = open_holding(c.content);
    for (const std::string& expected : c.lines) {
      EXPECT_EQ(read_line_fast(f, c.width).str(), expected) << c.content.substr(0, 20);
    }
    text_close(f);
  }
}

}  // namespace

}  // namespace lintel
