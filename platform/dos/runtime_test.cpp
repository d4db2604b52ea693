/*
 * The program endings run in death-test children, since halt and runtime_error never return, and
 * are judged by exit code and standard error. The stack test runs in the test process and compares
 * two readings.
 */
#include "platform/dos/runtime.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

ExitProc saved_proc = nullptr;

void reporting_hook() {
  // The run-time has already cleared the head, so without this line earlier_proc would not run.
  runtime_exit.exit_proc = saved_proc;
  if (runtime_exit.has_error_address) {
    std::fprintf(stderr, "hook saw %d\n", runtime_exit.exit_code);
    // Keeps the run-time from adding its own message, which would break the match at the pattern's
    // closing $.
    runtime_exit.has_error_address = false;
  }
}

void earlier_proc() {
  std::fprintf(stderr, "earlier proc ran\n");
}

}  // namespace

TEST(RuntimeDeathTest, RuntimeErrorWithoutHookReportsCodeAndAddress) {
  EXPECT_EXIT(runtime_error(106), testing::ExitedWithCode(106),
              "Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\\.");
}

TEST(RuntimeDeathTest, HookClearsTheAddressAndChainGoesOn) {
  EXPECT_EXIT(
      {
        runtime_exit.exit_proc = earlier_proc;
        saved_proc = runtime_exit.exit_proc;
        runtime_exit.exit_proc = reporting_hook;
        runtime_error(203);
      },
      testing::ExitedWithCode(203), "hook saw 203\nearlier proc ran\n$");
}

TEST(RuntimeDeathTest, HaltRunsTheChainWithItsCode) {
  EXPECT_EXIT(
      {
        runtime_exit.exit_proc = earlier_proc;
        halt(1);
      },
      testing::ExitedWithCode(1), "earlier proc ran");
}

namespace {

// Not inlined, so that its frame lies below its caller's.
[[gnu::noinline]] std::size_t stack_left_one_frame_down(int depth) {
  volatile char room[4096];
  room[0] = static_cast<char>(depth);
  std::size_t left = platform_stack_bytes_left();
  // The added term is zero, but reading room after the call keeps this frame in place during the
  // measurement.
  return left + static_cast<std::size_t>(room[0] - depth);
}

}  // namespace

TEST(RuntimeTest, StackLeftShrinksAsCallsGoDeeper) {
  std::size_t here = platform_stack_bytes_left();
  ASSERT_GT(here, 0u);
  std::size_t deeper = stack_left_one_frame_down(1);
  EXPECT_LT(deeper, here);
}
