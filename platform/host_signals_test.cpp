/*
 * Real signals are raised and the recorded result is then taken. The fixture catches before its
 * tests and releases afterwards; the ignored-signal test does both itself, because SIG_IGN must be
 * in place before the catch.
 */
#include "platform/host_signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

class HostSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform_catch_call_signals(); }
  void TearDown() override { platform_release_call_signals(); }
};

TEST_F(HostSignalsTest, ASignalIsRecordedUntilTakenOnce) {
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kNone);
  std::raise(SIGHUP);
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kHangUp);
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kNone);
  std::raise(SIGTERM);
  EXPECT_EQ(platform_take_call_signal(), HostSignal::kTerminate);
}

// The death-test child dies of SIGTERM, the second signal, not of the SIGHUP still waiting to be
// taken.
TEST_F(HostSignalsTest, ASecondSignalBeforeTheFirstIsTakenEndsTheProgram) {
  EXPECT_EXIT(
      {
        std::raise(SIGHUP);
        std::raise(SIGTERM);
      },
      testing::KilledBySignal(SIGTERM), "");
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
  // The release leaves SIGHUP ignored, so the default is put back for later tests.
  std::signal(SIGHUP, SIG_DFL);
}

}  // namespace
