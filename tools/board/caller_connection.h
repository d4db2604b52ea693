// Whether a caller's socket (a telnet caller's TCP socket, or a bridge's socket pair) still
// reaches them: what serve asks when a door ends, to take the caller back or hang up.
#pragma once

namespace yarnloom_board {

// True while nothing has shut the socket down (the door does when it hangs up) and the far end
// has neither closed nor reset it. A signal arriving meanwhile does not change the answer.
bool caller_still_connected(int fd);

}  // namespace yarnloom_board
