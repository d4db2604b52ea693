/*
 * Checks the exit-procedure chain through death tests, whose statements run in a child process, so
 * hooks installed in runtime_exit never leak into the next test.
 */
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

ExitProc saved_proc = nullptr;

// Puts the saved procedure back first, so the chain continues with it instead of returning here.
void reporting_hook() {
  runtime_exit.exit_proc = saved_proc;
  if (runtime_exit.has_error_address) {
    std::fprintf(stderr, "hook saw %d\n", runtime_exit.exit_code);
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

// The closing $ rejects any "Runtime error 203" line after the procedures' output, showing that
// clearing has_error_address silenced it.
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
