#include "tools/board/caller_connection.h"

#include <poll.h>

#include <cerrno>

namespace yarnloom_board {

bool caller_still_connected(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  int ready = 0;
  // Even a poll that does not wait fails with EINTR when a signal comes in (another door
  // ending), and SA_RESTART never restarts poll: that is no answer about the caller.
  while ((ready = poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  if (ready < 0) return false;
  return (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) == 0;
}

}  // namespace yarnloom_board
