/*
 * Runs the DOS file layer against a scratch directory and compares exact trace text, return values
 * and the shared state it leaves in dos_file_layer_state. Tests that depend on RETRY_COUNT or
 * LTLDEBUG set the variable first and then call init_dos_file_layer, because that call turns them
 * into the retry count and trace switch. An operation then runs on a name from path(), and its
 * reports arrive in trace_lines, while the tick count shows the pauses. Files are prepared and
 * inspected through the host's file system, so the results do not rest on the layer's own word.
 */
#include "kit/files/dos_file_layer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/files/files_test_support.h"
#include "kit/files/trace_output.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/runtime.h"
#include "platform/time/clock.h"
#include "platform/time/wall_clock_jumps_test_support.h"

namespace lintel {

namespace {

using files_test::FilesTest;
using files_test::read_host_file;
using files_test::set_env;
using files_test::trace_lines;
using files_test::write_host_file;

class DosFileLayerTest : public FilesTest {};

// Reports and attempts are equal in number because the last failed attempt is reported and paused
// for like the others. Unset and "0" both fall back to 5 attempts.
TEST_F(DosFileLayerTest, ASharingFailureIsTriedRetryCountTimesWithAReportAndPauseEach) {
  std::filesystem::create_directory(dir_ / "busy");  // DOS refuses a directory: error 5
  struct Case {
    const char* retry_count;  // nullptr: unset
    int attempts;
  } cases[] = {{nullptr, 5}, {"2", 2}, {"0", 5}};
  // The trace is cleared in each round, since the comparison below is with that round's complete
  // list.
  for (const Case& c : cases) {
    set_env("RETRY_COUNT", c.retry_count);
    init_dos_file_layer();
    trace_lines.clear();
    std::uint32_t start = platform_bios_ticks();
    EXPECT_EQ(file_open(path("busy"), 0), -1);
    std::vector<std::string> expected(
        c.attempts, " DOS error [ACCESS DENIED] on file [" + path("busy") + "] during [OPEN]");
    EXPECT_EQ(trace_lines, expected);
    // Each report pauses 3 seconds on the (fake) tick count.
    EXPECT_GE((platform_bios_ticks() - start) * kClockTickMs, c.attempts * 3000u);
    // The upper bound catches an extra pause: five attempts at 3025 ms take 15125 ms, inside 15000
    // to 15500, while a sixth would pass it.
    EXPECT_LT((platform_bios_ticks() - start) * kClockTickMs, c.attempts * 3100u);
    EXPECT_EQ(dos_file_layer_state.last_error, kDosAccessDenied);
  }
}

TEST_F(DosFileLayerTest, ThePauseAfterAReportIsWholeWhenTheWallClockJumps) {
  std::filesystem::create_directory(dir_ / "busy");
  // One attempt means one pause, so the elapsed time below is that of a single report.
  set_env("RETRY_COUNT", "1");
  init_dos_file_layer();
  for (std::int64_t shift : {clock_test::kHourMs, -clock_test::kHourMs}) {
    clock_test::schedule_wall_jumps({{1000, shift}});
    // Measured on the monotonic clock, because the wall clock is moved an hour forward or back
    // during the pause and would spoil the difference.
    const std::int64_t start = platform_monotonic_ms();
    EXPECT_EQ(file_open(path("busy"), 0), -1);
    clock_test::stop_wall_jumps();
    // A tick counts as 55 ms here: 54 ticks are 2970 ms, still short of 3000, and 55 are 3025.
    EXPECT_EQ(platform_monotonic_ms() - start, 3025);  // 55 ticks, the first past 3 seconds
  }
}

TEST_F(DosFileLayerTest, AReadOverAnotherHandlesLockIsRetriedThenFails) {
  write_host_file(dir_ / "rec", std::string(64, 'x'));
  set_env("RETRY_COUNT", "3");
  init_dos_file_layer();
  int holder = file_open(path("rec"), 2);
  int reader = file_open(path("rec"), 0);
  // The lock belongs to one handle and the read comes through the other; the 16 bytes asked for
  // lie inside the locked 64, so DOS refuses with error 5.
  ASSERT_EQ(platform_dos_lock(holder, 0, 64, false), kDosOk);
  char buf[16];
  EXPECT_EQ(file_read(reader, buf, 16), -1);
  ASSERT_EQ(trace_lines.size(), 3u);
  EXPECT_EQ(trace_lines[0],
            " DOS error [ACCESS DENIED] on file [" + path("rec") + "] during [READ]");
  platform_dos_lock(holder, 0, 64, true);
  // The same handle reads normally once the lock is gone, so the earlier failures leave it usable.
  EXPECT_EQ(file_read(reader, buf, 16), 16);
}

TEST_F(DosFileLayerTest, AMissingFileIsSilentAndAMissingDirectoryReportedOnce) {
  std::uint32_t start = platform_bios_ticks();
  EXPECT_EQ(file_open(path("nothing.dat"), 0), -1);
  EXPECT_TRUE(trace_lines.empty());
  EXPECT_EQ(platform_bios_ticks(), start);  // no pause either

  // With the default of 5 attempts, a single report proves that a missing directory is not
  // retried.
  EXPECT_EQ(file_open(path("nodir/file.dat"), 0), -1);
  ASSERT_EQ(trace_lines.size(), 1u);
  EXPECT_EQ(trace_lines[0],
            " DOS error [DIR NOT FOUND] on file [" + path("nodir/file.dat") + "] during [OPEN]");

  trace_lines.clear();
  EXPECT_EQ(file_create(path("nodir/new.dat")), -1);
  EXPECT_EQ(trace_lines, std::vector<std::string>{" DOS error [DIR NOT FOUND] on file [" +
                                                  path("nodir/new.dat") + "] during [CREAT]"});
  EXPECT_EQ(dos_file_layer_state.last_result, -1);
}

TEST_F(DosFileLayerTest, OtherErrorsAreReportedByTheirNumber) {
  // Handle 42 is not open, which DOS answers with error 6, a code without a text of its own. It
  // also lies outside the named handles 2 to 10, so the brackets for the file name stay empty.
  EXPECT_EQ(file_write(42, "x", 1), -1);
  EXPECT_TRUE(dos_file_layer_state.short_write);
  EXPECT_EQ(file_seek(42, 0, 0), -1);
  // A record seek fails like a plain one but is reported under its own operation name, which tells
  // the two apart in a trace.
  EXPECT_EQ(file_seek_record(42, 158, 2, 0), -1);
  ASSERT_EQ(trace_lines.size(), 3u);
  EXPECT_EQ(trace_lines[0], " DOS error [6] on file [] during [WRITE]");
  EXPECT_EQ(trace_lines[1], " DOS error [6] on file [] during [LSEEK]");
  EXPECT_EQ(trace_lines[2], " DOS error [6] on file [] during [RSEEK]");
}

TEST_F(DosFileLayerTest, NamesArePreparedAndRememberedByHandle) {
  int h = file_create(path("made.txt") + "  \t\r\n");
  // DOS gives handles 0 to 4 to the standard devices, so the first file gets 5 or more. It must
  // also be at most 10 for its name to be kept, as checked below.
  ASSERT_GE(h, 5);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "made.txt"));
  EXPECT_EQ(dos_file_layer_state.current_file_name, path("made.txt"));
  EXPECT_EQ(name_of_handle(h), path("made.txt"));
  EXPECT_EQ(name_of_handle(11), "");
  EXPECT_EQ(name_of_handle(1), "");
  file_close(h);
  EXPECT_EQ(file_open("   ", 0), -1);  // empty once prepared: no DOS call at all
  EXPECT_TRUE(trace_lines.empty());

  // The name has 3 + 70 = 73 characters and is cut to 64. Deleting serves as the probe because its
  // errors are ignored, so the missing file does no harm.
  std::string long_name = "C:\\" + std::string(70, 'A');
  file_delete(long_name);
  EXPECT_EQ(dos_file_layer_state.current_file_name.size(), 64u);
}

// The cases cover both number forms and each way back to 5: "$1f" is 1 * 16 + 15 = 31, "12x" is
// refused whole instead of read as 12, and "99999" exceeds 32767, the highest accepted value.
TEST_F(DosFileLayerTest, RetryCountParsing) {
  struct Case {
    const char* text;
    int count;
  } cases[] = {
      {"", 5},    {"0", 5},   {"2", 2},  {"  7", 7},   {"+3", 3}, {"$A", 10},       {"$1f", 31},
      {"12x", 5}, {"abc", 5}, {"-2", 5}, {"99999", 5}, {"$", 5},  {"32767", 32767},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_retry_count(c.text), c.count) << c.text;
}

TEST_F(DosFileLayerTest, TheTraceSwitchNeedsExactlyUpperCaseOn) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"ON", true}, {"on", false}, {"On", false}, {"ON ", false}, {nullptr, false}};
  for (const Case& c : cases) {
    set_env("LTLDEBUG", c.value);
    init_dos_file_layer();
    EXPECT_EQ(dos_file_layer_state.trace_switch, c.on) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(DosFileLayerTest, ExistsTracesWhenTheSwitchIsOn) {
  std::filesystem::create_directory(dir_ / "Dir");
  EXPECT_TRUE(dos_exists(path("DIR")));
  EXPECT_TRUE(trace_lines.empty());
  dos_file_layer_state.trace_switch = true;
  // The trailing blank is removed before the search, so the trace line shows the name without it.
  EXPECT_TRUE(dos_exists(path("DIR") + " "));
  EXPECT_FALSE(dos_exists(path("none")));
  // An empty name is answered before any tracing, which is why three calls with the switch on
  // leave two lines.
  EXPECT_FALSE(dos_exists(""));
  EXPECT_EQ(trace_lines, (std::vector<std::string>{"dos_exists(" + path("DIR") + ")? -> TRUE",
                                                   "dos_exists(" + path("none") + ")? -> FALSE"}));
}

TEST_F(DosFileLayerTest, AFailedExistsTraceIsARunTimeError) {
  TextFile closed;
  // Binding gives the file a name but does not open it, so the first trace line written to it
  // fails.
  text_bind(closed, path("trace.out"));
  set_trace_output(&closed);
  dos_file_layer_state.trace_switch = true;
  // The exit happens in a child process, so the test program itself goes on.
  EXPECT_EXIT(dos_exists(path("x")), testing::ExitedWithCode(kErrorFileNotOpenForOutput), "");
}

TEST_F(DosFileLayerTest, TraceOutputCanBeAFile) {
  TextFile capture;
  text_bind(capture, path("DEBUG.OUT"));
  ASSERT_EQ(text_rewrite(capture), kTextIoOk);
  set_trace_output(&capture);
  EXPECT_EQ(file_open(path("nodir/x"), 0), -1);
  EXPECT_EQ(trace_line("second"), kTextIoOk);
  text_close(capture);
  // Null returns the trace to the screen, where trace_lines collects it again, as the last check
  // shows.
  set_trace_output(nullptr);
  EXPECT_TRUE(trace_lines.empty());
  EXPECT_EQ(read_host_file(dir_ / "DEBUG.OUT"), " DOS error [DIR NOT FOUND] on file [" +
                                                    path("nodir/x") + "] during [OPEN]\r\n" +
                                                    "second\r\n");
  trace_line("back on the screen");
  EXPECT_EQ(trace_lines, std::vector<std::string>{"back on the screen"});
}

TEST_F(DosFileLayerTest, AShortWriteOnAFullDiskSetsTheFlagWithoutAReport) {
  // The limit is put in place before the platform reset, and the bytes written afterwards count
  // against it: "abc" uses 3 of 5, so "defg" gets the remaining 2.
  set_env("LTL_DISK_LIMIT", "5");
  platform_dos_files_reset();
  int h = file_create(path("full"));
  EXPECT_EQ(file_write(h, "abc", 3), 3);
  EXPECT_FALSE(dos_file_layer_state.short_write);
  EXPECT_EQ(file_write(h, "defg", 4), 2);
  EXPECT_TRUE(dos_file_layer_state.short_write);
  EXPECT_TRUE(trace_lines.empty());
  EXPECT_EQ(read_host_file(dir_ / "full"), "abcde");
}

TEST_F(DosFileLayerTest, ReplaceGivesTheCountAFullDiskAndAReportedFailure) {
  write_host_file(dir_ / "board.sys", "old");
  // The upper-case DOS name finds the lower-case host file, whose spelling must survive the
  // replacement.
  EXPECT_EQ(file_replace(path("BOARD.SYS"), "new"), 3);
  EXPECT_FALSE(dos_file_layer_state.short_write);
  EXPECT_EQ(read_host_file(dir_ / "board.sys"), "new");

  set_env("LTL_DISK_LIMIT", "2");
  platform_dos_files_reset();
  // Only 2 of the 5 bytes fit. The count tells the caller so, and the old contents "new" must
  // still be there instead of a partial "ne".
  EXPECT_EQ(file_replace(path("BOARD.SYS"), "newer"), 2);
  EXPECT_TRUE(dos_file_layer_state.short_write);
  EXPECT_TRUE(trace_lines.empty());  // a full disk is a short count, as for a write
  EXPECT_EQ(read_host_file(dir_ / "board.sys"), "new");

  // A directory cannot be replaced by a file. This is a refusal and not a short count, so it gives
  // -1 and one report.
  std::filesystem::create_directory(dir_ / "dir");
  EXPECT_EQ(file_replace(path("dir"), "x"), -1);
  EXPECT_EQ(trace_lines, std::vector<std::string>{" DOS error [ACCESS DENIED] on file [" +
                                                  path("dir") + "] during [CREAT]"});
  EXPECT_EQ(dos_file_layer_state.last_result, -1);
}

TEST_F(DosFileLayerTest, SeeksReportTheirPosition) {
  write_host_file(dir_ / "recs", std::string(1000, 'r'));
  int h = file_open(path("recs"), 2);
  // Record 3 of 158 bytes starts at 3 * 158 = 474; ten bytes before the end of 1000 is 990.
  EXPECT_EQ(file_seek_record(h, 158, 3, 0), 474);
  EXPECT_EQ(file_position(), 474);
  EXPECT_EQ(file_seek(h, -10, 2), 990);
  EXPECT_EQ(file_position(), 990);
}

// Each case pairs a content with the place where appended text must start. In the fourth, the last
// block holds two marks at 200 and 201 and text after them; the first mark counts, so new text
// replaces everything from there.
TEST_F(DosFileLayerTest, SeekForAppendFindsTheEndOfTheText) {
  struct Case {
    std::string content;
    std::int32_t position;
  } cases[] = {
      {"", 0},
      {"hello\r\n", 7},
      {"hello\r\n\x1A", 7},
      {std::string(200, 'a') + "\x1A\x1A" + std::string(10, 'b'), 200},
      {std::string(128, 'a') + "\x1A", 128},  // the mark opens the last block
      {"\x1A" + std::string(199, 'a'), 200},  // a mark in an earlier block: the end
      {std::string(256, 'a'), 256},
  };
  for (const Case& c : cases) {
    write_host_file(dir_ / "text", c.content);
    int h = file_open(path("text"), 2);
    file_seek_for_append(h);
    // A seek of 0 from the current position asks DOS where the handle stands without moving it,
    // independently of what the layer remembers.
    EXPECT_EQ(platform_dos_seek(h, 0, kDosSeekFromCurrent).value,
              static_cast<std::uint32_t>(c.position))
        << c.content.size();
    file_close(h);
  }
}

TEST_F(DosFileLayerTest, SeekForAppendGoesToTheEndWhenTheLastBlockCannotBeRead) {
  // The mark stands at 200 in a file of 221 bytes. A readable block would give 200, so 221 proves
  // the fallback to the end.
  write_host_file(dir_ / "text", std::string(200, 'a') + "\x1A" + std::string(20, 'b'));
  int h = file_open(path("text"), 1);  // write-only: the read of the last block is refused
  file_seek_for_append(h);
  EXPECT_EQ(platform_dos_seek(h, 0, kDosSeekFromCurrent).value, 221u);
  EXPECT_FALSE(trace_lines.empty());  // the failed read was reported
}

}  // namespace

}  // namespace lintel
