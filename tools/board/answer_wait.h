// A short wait for a peer's answer that stays awake: for a reply due within a fraction of a
// millisecond, sleeping in poll() and being woken costs more than the wait itself (40 to 60 us
// on a virtual machine, whose idle processor must be woken first).
#pragma once

#include <chrono>

namespace yarnloom_board {

// Checks fd without sleeping until it can be read, has hung up or has failed (true), or until
// `most` has passed on the monotonic clock (false). The caller's thread is busy meanwhile:
// keep `most` well under a millisecond.
bool wait_awake_for_input(int fd, std::chrono::microseconds most);

}  // namespace yarnloom_board
