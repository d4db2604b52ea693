#include "platform/dos/command_processor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos/host_files_test_support.h"
#include "platform/time/clock.h"
#include "platform/time/timeslice.h"

namespace {

class CommandProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
    platform_set_terminal_loan({});  // no host terminal to lend
    ASSERT_TRUE(dir_.make("command_processor_"));
  }
  void TearDown() override {
    platform_command_processor_allow_headless_for_test(false);
    platform_clock_use_host();
  }
  // A shell script that notes it ran, and whether it inherited descriptor 50, then exits
  // with code.
  std::string script(int code) {
    std::filesystem::path path = dir_.path() / "COMMAND";
    write_host_file(path,
                    "#!/bin/sh\nif [ -e /proc/$$/fd/50 ]; then echo fd50; else echo none; fi > \"" +
                        (dir_.path() / "ran").string() + "\"\nexit " + std::to_string(code) + "\n");
    ::chmod(path.c_str(), 0755);
    return path.string();
  }
  ScratchDir dir_;
};

TEST_F(CommandProcessorTest, RunsTheProgramAndGivesItsExitStatusWithOnlyTheStandardHandles) {
  platform_command_processor_allow_headless_for_test(true);
  // A descriptor the door holds open, as it holds the caller's line.
  int line = ::open("/dev/null", O_RDONLY);
  ASSERT_EQ(::dup2(line, 50), 50);
  EXPECT_EQ(platform_run_command_processor(script(3)), 3);
  ::close(50);
  ::close(line);
  EXPECT_EQ(read_host_file(dir_.path() / "ran"), "none\n");
}

TEST_F(CommandProcessorTest, WithoutTheProgramSetTheSysopsShellRuns) {
  platform_command_processor_allow_headless_for_test(true);
  std::string shell = script(0);
  const char* saved = std::getenv("SHELL");
  std::string saved_value = saved ? saved : "";
  ::setenv("SHELL", shell.c_str(), 1);
  int status = platform_run_command_processor("");
  if (saved)
    ::setenv("SHELL", saved_value.c_str(), 1);
  else
    ::unsetenv("SHELL");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "ran"));
}

TEST_F(CommandProcessorTest, RefusesAMissingProgramAndARunWithoutTerminal) {
  platform_command_processor_allow_headless_for_test(true);
  EXPECT_EQ(platform_run_command_processor((dir_.path() / "NONE").string()), -1);
  // A headless door's standard handles may be the caller's line: no shell on them.
  platform_command_processor_allow_headless_for_test(false);
  EXPECT_EQ(platform_run_command_processor(script(0)), -1);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "ran"));
}

// Stands in for the caller's line: what arrives on it while the shell runs is taken.
int line_fd = -1;
std::string line_taken;

void take_line_input() {
  char buffer[64];
  ssize_t got = ::read(line_fd, buffer, sizeof buffer);
  if (got > 0) {
    line_taken.append(buffer, static_cast<std::size_t>(got));
  } else if (got == 0) {
    platform_remove_wait_fd(line_fd);  // the far end closed
  }
}

TEST_F(CommandProcessorTest, SleepsUntilTheChildEndsWhileServingTheLine) {
  platform_clock_use_host();
  platform_command_processor_allow_headless_for_test(true);
  std::filesystem::path fifo = dir_.path() / "line";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  line_fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(line_fd, 0);
  platform_add_wait_fd(line_fd);
  platform_add_after_wait(take_line_input);
  std::filesystem::path path = dir_.path() / "COMMAND";
  write_host_file(
      path, "#!/bin/sh\nsleep 0.3\necho typed > \"" + fifo.string() + "\"\nsleep 0.3\nexit 4\n");
  ::chmod(path.c_str(), 0755);

  std::int64_t wake_ups_before = platform_wake_ups();
  std::int64_t started_ms = platform_monotonic_ms();
  EXPECT_EQ(platform_run_command_processor(path.string()), 4);
  std::int64_t took_ms = platform_monotonic_ms() - started_ms;
  std::int64_t wake_ups = platform_wake_ups() - wake_ups_before;
  platform_remove_after_wait(take_line_input);
  platform_remove_wait_fd(line_fd);
  ::close(line_fd);

  EXPECT_EQ(line_taken, "typed\n");
  EXPECT_GE(took_ms, 550);
  // The line's input, its far end closing and the child's end; a tick-by-tick wait would
  // have woken about 11 times in the 0.6 seconds.
  EXPECT_LE(wake_ups, 5);
}

}  // namespace
