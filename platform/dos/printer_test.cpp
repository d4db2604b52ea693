#include "platform/dos/printer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos/host_files_test_support.h"

namespace {

// In a child process, so that a printer stuck in open() ends in the alarm, not in a hung test.
[[noreturn]] void print_to_a_pipe_nobody_reads(const std::string& pipe_path) {
  alarm(5);
  ::setenv("LTL_LPT1", pipe_path.c_str(), 1);
  PrinterResult result = platform_print_text(0, "line\r\n");
  std::exit(result.status == kPrinterTimeOut && result.printed == 0 ? 0 : 1);
}

TEST(PrinterTest, APipeWithNoReaderTimesOutAtOnce) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.make("printer_test_"));
  std::string pipe_path = (scratch.path() / "lpt1").string();
  ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
  EXPECT_EXIT(print_to_a_pipe_nobody_reads(pipe_path), testing::ExitedWithCode(0), "");
}

}  // namespace
