/*
 * Follows trace lines and sent texts into a real capture file and checks where the trace output
 * points once the capture opens, closes or fails to open. File contents are read back only after
 * the capture has closed or the child process has exited. The last test puts a tap in place of the
 * file.
 */
#include "kit/console/debug_capture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "kit/board/call_info.h"
#include "kit/console/output.h"
#include "kit/console/scratch_console_fixture.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/trace_output.h"
#include "platform/dos/dos_files.h"

namespace lintel {

namespace {

// The real file, in a scratch directory; the fixture's tap is taken away first.
class DebugCaptureTest : public ScratchConsoleFixture {
 protected:
  DebugCaptureTest() : ScratchConsoleFixture("debug-capture-") {}
  void SetUp() override {
    ScratchConsoleFixture::SetUp();
    // Must follow the base set-up: a tap counts as open, so open_debug_capture would return
    // without touching the file.
    set_debug_capture_tap(nullptr);
  }
  void TearDown() override {
    ::unsetenv("LTL_DISK_LIMIT");
    ScratchConsoleFixture::TearDown();
  }
};
using DebugCaptureDeathTest = DebugCaptureTest;

// A trace line ends in CR LF but a sent text is copied as it is, so after reopening "more" follows
// directly on "sent text".
TEST_F(DebugCaptureTest, TakesTheTraceAndGivesItBack) {
  call_info.debug_capture_path = "DEBUG.OUT";
  dos_file_layer_state.trace_switch = true;
  open_debug_capture();
  ASSERT_TRUE(debug_capture_is_open());
  EXPECT_EQ(&trace_output(), &*trace_output_state.trace_output);
  trace_line("a trace line");
  send_text("sent text");
  close_debug_capture();
  EXPECT_FALSE(debug_capture_is_open());
  EXPECT_FALSE(dos_file_layer_state.trace_switch);
  EXPECT_EQ(&trace_output(), &trace_output_state.standard_output);
  EXPECT_EQ(read_host_file(path("DEBUG.OUT")), "a trace line\r\nsent text");

  // Opened again, the file is appended to.
  open_debug_capture();
  trace_line("more");
  close_debug_capture();
  EXPECT_EQ(read_host_file(path("DEBUG.OUT")), "a trace line\r\nsent textmore\r\n");
}

// A failed append leaves the capture unopened, so the later close returns at once.
TEST_F(DebugCaptureTest, AFileThatCannotBeOpenedSwitchesTracingOff) {
  call_info.debug_capture_path = "NO\\SUCH\\DIR\\DEBUG.OUT";
  dos_file_layer_state.trace_switch = true;
  open_debug_capture();
  EXPECT_FALSE(debug_capture_is_open());
  EXPECT_FALSE(dos_file_layer_state.trace_switch);
  EXPECT_EQ(&trace_output(), &trace_output_state.standard_output);
  close_debug_capture();  // nothing open: nothing happens
  EXPECT_FALSE(debug_capture_is_open());
}

// EXPECT_EXIT runs the block in a child process, so the parent sees its work only through the
// file. The limit of 5 lets "more " through; the capture is closed before the fatal exit with 99.
TEST_F(DebugCaptureDeathTest, AWriteThatFailsClosesTheFileAndIsFatal) {
  call_info.debug_capture_path = "DEBUG.OUT";
  EXPECT_EXIT(
      {
        ::setenv("LTL_DISK_LIMIT", "5", 1);
        platform_dos_files_reset();
        open_debug_capture();
        send_text("more than the disk holds");
      },
      testing::ExitedWithCode(99), "");
  // What fitted on the disk stays.
  EXPECT_EQ(read_host_file(path("DEBUG.OUT")), "more ");
}

TEST_F(DebugCaptureTest, ATestsTapTakesTheCopiesUntilTheCaptureIsClosed) {
  // The tap is a plain function pointer, so its lambda cannot capture; the string is static and
  // cleared by hand for repeated runs.
  static std::string tapped;
  tapped.clear();
  set_debug_capture_tap([](std::string_view bytes) {
    tapped += bytes;
    return true;
  });
  EXPECT_TRUE(debug_capture_is_open());
  send_text("seen");
  close_debug_capture();
  EXPECT_FALSE(debug_capture_is_open());
  send_text("not seen");
  EXPECT_EQ(tapped, "seen");
}

}  // namespace

}  // namespace lintel
