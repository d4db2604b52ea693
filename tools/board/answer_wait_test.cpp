/*
 * Runs wait_awake_for_input on one end of a local socket pair and checks both its answer and the
 * time it took. The tests cover input present before the wait, no input at all, and input written
 * by a second thread during the wait.
 */
#include "tools/board/answer_wait.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace yarnloom_board {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct Pair {
  Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
  ~Pair() {
    for (int fd : ends) {
      if (fd >= 0) close(fd);
    }
  }
  // -1 marks an end the destructor must skip, so a test that closes an end itself stores -1 here
  // to prevent a second close.
  int ends[2] = {-1, -1};
};

TEST(WaitAwakeForInput, ReturnsAtOnceWhenThereIsSomethingToRead) {
  struct Case {
    const char* what;
    bool hang_up;
  };
  for (const Case& c : {Case{"bytes waiting", false}, Case{"the far end gone", true}}) {
    Pair pair;
    if (c.hang_up) {
      close(pair.ends[1]);
      pair.ends[1] = -1;
    } else {
      ASSERT_EQ(write(pair.ends[1], "a", 1), 1);
    }
    auto started = steady_clock::now();
    // The 5 s limit lies well above the 1 s bound below, so a wait that ran to its limit would
    // show.
    EXPECT_TRUE(wait_awake_for_input(pair.ends[0], std::chrono::seconds(5))) << c.what;
    EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(1)) << c.what;
  }
}

TEST(WaitAwakeForInput, GivesUpAfterItsTimeWhenNothingComes) {
  Pair pair;
  auto started = steady_clock::now();
  EXPECT_FALSE(wait_awake_for_input(pair.ends[0], microseconds(500)));
  EXPECT_GE(steady_clock::now() - started, microseconds(500));
}

TEST(WaitAwakeForInput, SeesBytesThatComeWhileItWaits) {
  Pair pair;
  std::thread answer([&] {
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(write(pair.ends[1], "a", 1), 1);
  });
  EXPECT_TRUE(wait_awake_for_input(pair.ends[0], std::chrono::seconds(10)));
  // Joined before pair goes out of scope, because the thread writes through a reference to it.
  answer.join();
  char byte = 0;
  EXPECT_EQ(read(pair.ends[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'a');
}

}  // namespace

}  // namespace yarnloom_board
