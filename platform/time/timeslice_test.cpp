#include "platform/time/timeslice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/time/clock.h"

namespace {

std::string calls;
void before_hook() {
  calls += "B";
}
void after_hook() {
  calls += "A";
}
void last_hook() {
  calls += "L";
}

// Hooks that change the hook list while it runs.
void removes_after_hook() {
  calls += "R";
  platform_remove_after_wait(after_hook);
}
void adds_after_hook() {
  calls += "D";
  platform_add_after_wait(after_hook);
}
void removes_itself() {
  calls += "S";
  platform_remove_before_wait(removes_itself);
}

long elapsed_ms_of_one_give_up() {
  auto start = std::chrono::steady_clock::now();
  platform_give_up_time();
  auto end = std::chrono::steady_clock::now();
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
}

class TimesliceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    ASSERT_EQ(pipe(fds_), 0);
  }
  void TearDown() override {
    platform_remove_wait_fd(fds_[0]);
    platform_remove_before_wait(before_hook);
    platform_remove_after_wait(after_hook);
    platform_remove_after_wait(removes_after_hook);
    platform_remove_after_wait(adds_after_hook);
    platform_remove_before_wait(removes_itself);
    platform_remove_before_wait(last_hook);
    platform_clock_use_host();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int fds_[2] = {-1, -1};
};

TEST_F(TimesliceTest, FakeClockDoesNotBlockAndMovesOneTick) {
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  platform_add_before_wait(before_hook);
  platform_add_before_wait(before_hook);  // a second add keeps one entry
  platform_add_after_wait(after_hook);
  EXPECT_LT(elapsed_ms_of_one_give_up(), 40);
  EXPECT_EQ(calls, "BA");
  DosTime t = platform_get_time();
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 5);  // 55 ms, shown in hundredths
  platform_remove_before_wait(before_hook);
  platform_give_up_time();
  EXPECT_EQ(calls, "BAA");
}

// The local screen is opened before the first line is, yet a caller's echo must not wait
// behind the sysop's draw: a hook added as last runs after those added later the other way.
TEST_F(TimesliceTest, AHookAddedAsLastRunsAfterTheOtherBeforeWaitHooks) {
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  platform_add_last_before_wait(last_hook);
  platform_add_before_wait(before_hook);
  platform_add_after_wait(after_hook);
  platform_give_up_time();
  EXPECT_EQ(calls, "BLA");
  platform_remove_before_wait(last_hook);  // removed by the one remove
  platform_give_up_time();
  EXPECT_EQ(calls, "BLABA");
}

TEST_F(TimesliceTest, HooksMayChangeTheListWhileItRuns) {
  platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
  platform_add_before_wait(removes_itself);
  platform_add_after_wait(removes_after_hook);
  platform_add_after_wait(after_hook);
  platform_give_up_time();
  EXPECT_EQ(calls, "SR");  // the removed hook no longer runs, even later in the same run
  platform_remove_after_wait(removes_after_hook);
  platform_add_after_wait(adds_after_hook);
  calls.clear();
  platform_give_up_time();
  EXPECT_EQ(calls, "D");  // an added hook waits for the next run
  platform_give_up_time();
  EXPECT_EQ(calls, "DDA");  // and is kept once, though added twice
}

TEST_F(TimesliceTest, BlocksAboutOneTickWhenNothingArrives) {
  platform_add_wait_fd(fds_[0]);
  long ms = elapsed_ms_of_one_give_up();
  EXPECT_GE(ms, 45);
  EXPECT_LT(ms, 500);
}

TEST_F(TimesliceTest, ReturnsEarlyWhenADescriptorIsReadableOrHungUp) {
  platform_add_wait_fd(fds_[0]);
  ASSERT_EQ(write(fds_[1], "x", 1), 1);
  EXPECT_LT(elapsed_ms_of_one_give_up(), 40);
  char c;
  ASSERT_EQ(read(fds_[0], &c, 1), 1);
  close(fds_[1]);
  fds_[1] = -1;
  EXPECT_LT(elapsed_ms_of_one_give_up(), 40);
}

TEST_F(TimesliceTest, RemovedDescriptorNoLongerEndsTheWait) {
  platform_add_wait_fd(fds_[0]);
  ASSERT_EQ(write(fds_[1], "x", 1), 1);
  platform_remove_wait_fd(fds_[0]);
  EXPECT_GE(elapsed_ms_of_one_give_up(), 45);
}

TEST_F(TimesliceTest, ClosedDescriptorIsDroppedRatherThanSpinning) {
  int spare[2];
  ASSERT_EQ(pipe(spare), 0);
  platform_add_wait_fd(spare[0]);
  close(spare[0]);
  close(spare[1]);
  elapsed_ms_of_one_give_up();  // poll reports the closed descriptor once
  EXPECT_GE(elapsed_ms_of_one_give_up(), 45);
  platform_remove_wait_fd(spare[0]);
}

// After-wait readers skip a descriptor only when the poll saw it idle; a wait that did not
// poll (the fake clock) tells nothing, so they read as before.
TEST_F(TimesliceTest, AfterTheWaitADescriptorIsReadyOnlyWhenThePollSawItOrCannotTell) {
  platform_add_wait_fd(fds_[0]);
  platform_wait_until(platform_monotonic_ms() + 1);
  EXPECT_FALSE(platform_wait_fd_ready(fds_[0]));
  EXPECT_TRUE(platform_wait_fd_ready(fds_[0] + 100));  // not in the set
  ASSERT_EQ(write(fds_[1], "x", 1), 1);
  platform_wait_until(platform_monotonic_ms() + 1000);
  EXPECT_TRUE(platform_wait_fd_ready(fds_[0]));
  char c;
  ASSERT_EQ(read(fds_[0], &c, 1), 1);
  platform_clock_set_fake(1994, 3, 1, 12, 0, 0);
  platform_give_up_time();
  EXPECT_TRUE(platform_wait_fd_ready(fds_[0]));
}

}  // namespace
