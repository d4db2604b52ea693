/*
 * Posts three connected sockets to a BridgeInbox from a second thread, then checks that the wake
 * descriptor turns readable, that a single take gives them back in posting order, and that this
 * take leaves the descriptor quiet again.
 */
#include "tools/board/bridge_inbox.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace yarnloom_board {

namespace {

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(BridgeInbox, CallersPostedFromAnotherThreadWakeTheLoopAndArriveInOrder) {
  BridgeInbox inbox;
  ASSERT_TRUE(inbox.is_open());
  EXPECT_FALSE(readable(inbox.wake_fd()));
  std::thread bridge([&] {
    for (int i = 0; i < 3; ++i) {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      close(pair[1]);
      BridgedCaller c;
      c.fd = pair[0];
      c.address.shown = "caller " + std::to_string(i);
      inbox.post(std::move(c));
    }
  });
  // Joined before the checks, so all three posts are done and one take must return them all.
  bridge.join();
  EXPECT_TRUE(readable(inbox.wake_fd()));
  std::vector<BridgedCaller> taken = inbox.take();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].address.shown, "caller 0");
  EXPECT_EQ(taken[2].address.shown, "caller 2");
  EXPECT_FALSE(readable(inbox.wake_fd()));
  EXPECT_TRUE(inbox.take().empty());
  for (const BridgedCaller& c : taken) close(c.fd);
}

}  // namespace

}  // namespace yarnloom_board
