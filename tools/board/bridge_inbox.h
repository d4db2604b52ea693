// Callers who reach `serve` through a bridge (the web page, SSH) rather than its telnet port.
// A bridge keeps one end of a stream socket pair and moves the caller's bytes through it;
// serve takes the other end as it takes an accepted telnet socket, but speaks no telnet on it.
// Bridges run on threads of their own: the inbox is the one thing they share with serve's loop.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/board/listen_address.h"
#include "tools/board/logon_dialogue.h"

namespace yarnloom_board {

struct BridgedCaller {
  int fd = -1;          // serve's end of the pair: non-blocking and close-on-exec
  PeerAddress address;  // the caller's address as the bridge saw it, for the log and the pacing
  bool utf8 = false;    // the caller's terminal takes UTF-8 rather than CP437
  // Set when the bridge has already checked the caller's name and password (SSH): serve
  // then opens the door at once, without its own logon dialogue.
  std::optional<LogonUser> user;
  std::string name;  // the name logged on as, upper case, when user is set
};

class BridgeInbox {
 public:
  BridgeInbox();
  ~BridgeInbox();
  BridgeInbox(const BridgeInbox&) = delete;
  BridgeInbox& operator=(const BridgeInbox&) = delete;

  // False when the wake-up descriptor could not be made.
  bool is_open() const { return wake_read_ >= 0; }
  // Readable while callers wait to be taken; serve's loop polls it.
  int wake_fd() const { return wake_read_; }
  // From any thread. The inbox owns caller.fd from here on.
  void post(BridgedCaller caller);
  // Serve's loop: the callers posted since the last take, oldest first.
  std::vector<BridgedCaller> take();

 private:
  std::mutex mutex_;
  std::vector<BridgedCaller> waiting_;
  int wake_read_ = -1;
  int wake_write_ = -1;
};

}  // namespace yarnloom_board
