#include "tools/board/answer_wait.h"

#include <poll.h>

namespace yarnloom_board {

bool wait_awake_for_input(int fd, std::chrono::microseconds most) {
  const auto until = std::chrono::steady_clock::now() + most;
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, 0) == 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
  }
  return true;  // ready, or poll itself failed: the caller's read tells which
}

}  // namespace yarnloom_board
