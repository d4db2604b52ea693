#include "platform/time/host_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

#include "platform/time/clock.h"

namespace {

class HostSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
    platform_catch_call_signals();
  }
  void TearDown() override {
    platform_release_call_signals();
    platform_clock_use_host();
  }
};

TEST_F(HostSignalsTest, ASignalIsRecordedUntilTakenOnce) {
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kNone);
  std::raise(SIGHUP);
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kHangUp);
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kNone);
  std::raise(SIGTERM);
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kTerminate);
}

// What a further signal does: the program goes on (and the first signal is the one taken),
// or it is stuck and dies of the signal.
struct FurtherSignalCase {
  const char* name;
  bool held;              // a hold is open when the further signal comes
  bool hold_ended_late;   // a hold began at once and ended just before the further signal
  std::int64_t later_ms;  // after the first signal
  bool kills;
};

const FurtherSignalCase kFurtherSignalCases[] = {
    {"at once, as a supervisor sends HUP then TERM", false, false, 0, false},
    {"just within the bound", false, false, kStuckProgramBoundMs - 1, false},
    {"at the bound, nothing held: stuck", false, false, kStuckProgramBoundMs, true},
    {"long after, held by a save or the closing", true, false, 10 * kStuckProgramBoundMs, false},
    {"long after, right after a hold ended", false, true, 10 * kStuckProgramBoundMs, false},
};

TEST_F(HostSignalsTest, AFurtherSignalEndsOnlyAProgramStuckOutsideAHold) {
  for (const FurtherSignalCase& c : kFurtherSignalCases) {
    SCOPED_TRACE(c.name);
    auto run = [&] {
      std::raise(SIGHUP);
      if (c.held || c.hold_ended_late) platform_hold_call_signals();
      platform_clock_advance_ms(c.later_ms);
      if (c.hold_ended_late) platform_end_call_signal_hold();
      std::raise(SIGTERM);
    };
    if (c.kills) {
      EXPECT_EXIT(run(), testing::KilledBySignal(SIGTERM), "");
      continue;
    }
    run();
    if (c.held) {
      EXPECT_EQ(platform_take_call_signal(), HostSignal::kNone) << "handed out inside a hold";
      platform_end_call_signal_hold();
    }
    EXPECT_EQ(platform_take_call_signal(), HostSignal::kHangUp);
    EXPECT_EQ(platform_take_call_signal(), HostSignal::kNone);
    platform_release_call_signals();
    platform_catch_call_signals();
  }
}

// The sysop's terminal hanging up under a remote call is taken and set aside; the board's
// shutdown long after is a call ending like any other, not a stuck program.
TEST_F(HostSignalsTest, ASignalLongAfterATakenOneIsRecorded) {
  std::raise(SIGHUP);
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kHangUp);
  platform_clock_advance_ms(10 * kStuckProgramBoundMs);
  std::raise(SIGTERM);
  EXPECT_TRUE(platform_call_signal_pending());
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kTerminate);
}

TEST_F(HostSignalsTest, HoldsNestAndTheSignalComesOutWhenTheLastEnds) {
  platform_hold_call_signals();
  platform_hold_call_signals();
  std::raise(SIGTERM);
  platform_end_call_signal_hold();
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kNone);
  platform_end_call_signal_hold();
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kTerminate);
}

TEST(HostSignalsReleaseTest, AnIgnoredSignalStaysIgnored) {
  std::signal(SIGHUP, SIG_IGN);
  platform_catch_call_signals();
  std::raise(SIGHUP);
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kNone);
  platform_release_call_signals();
  struct sigaction now {};
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  std::signal(SIGHUP, SIG_DFL);
}

}  // namespace
