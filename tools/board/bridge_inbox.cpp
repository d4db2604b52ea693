/*
 * Passes bridged callers from other threads to serve's loop through a mutex-guarded list, with a
 * non-blocking pipe whose bytes make the loop's poll return.
 */
#include "tools/board/bridge_inbox.h"

#include <fcntl.h>
#include <unistd.h>

namespace yarnloom_board {

BridgeInbox::BridgeInbox() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_ = ends[0];
    wake_write_ = ends[1];
  }
}

BridgeInbox::~BridgeInbox() {
  // Callers that were never taken are still owned here.
  for (const BridgedCaller& c : waiting_) close(c.fd);
  if (wake_read_ >= 0) close(wake_read_);
  if (wake_write_ >= 0) close(wake_write_);
}

void BridgeInbox::post(BridgedCaller caller) {
  std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(caller));
  char byte = 1;
  // A full pipe already wakes the loop; nothing is lost when this write is refused.
  [[maybe_unused]] ssize_t n = write(wake_write_, &byte, 1);
}

std::vector<BridgedCaller> BridgeInbox::take() {
  char drain[64];
  // Drained before the list is taken: a post that comes in between leaves its byte behind and
  // wakes the loop once more, while the other order could swallow the byte of a caller still
  // waiting.
  while (read(wake_read_, drain, sizeof drain) > 0) {
  }
  std::lock_guard lock(mutex_);
  std::vector<BridgedCaller> taken;
  taken.swap(waiting_);
  return taken;
}

}  // namespace yarnloom_board
