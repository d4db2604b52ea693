// `serve --ssh PORT`: SSH callers, so that a board can take callers over the network without
// their passwords in the clear. A thread of its own listens; each connection gets a thread
// that does the SSH side (libssh) and moves the caller's bytes to serve through the bridge
// inbox, logged on already when the caller gave their password to SSH.
#pragma once

#include <atomic>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "tools/board/bridge_inbox.h"
#include "tools/board/logon_pacing.h"
#include "tools/board/ssh_host_key.h"

namespace yarnloom_board {

struct SshBridgeSettings {
  std::filesystem::path dir;  // the board: USERS and the host key
  std::string bind;           // as --bind
  int port = 0;               // 0: any free port
  int logon_seconds = 120;    // a connection not at the door by then is closed
};

// Connections at once, logged on or not; one more is closed at once. Each holds a thread.
inline constexpr int kMostSshConnections = 64;

class SshBridge {
 public:
  SshBridge(BridgeInbox& inbox, SharedLogonPacing& pacing);
  ~SshBridge();
  SshBridge(const SshBridge&) = delete;
  SshBridge& operator=(const SshBridge&) = delete;

  // Loads or makes the host key, listens and starts the thread; false with the reason.
  bool start(const SshBridgeSettings& settings, std::string& error);
  int port() const { return port_; }
  const SshHostKey& host_key() const { return host_key_; }
  // Closes the listener and every SSH connection (their callers lose carrier) and joins the
  // threads.
  void stop();

 private:
  struct Connection;
  void listen_loop();
  void accept_one();
  void run_connection(Connection& connection);
  void join_finished(bool all);

  BridgeInbox& inbox_;
  SharedLogonPacing& pacing_;
  SshBridgeSettings settings_;
  SshHostKey host_key_;
  void* bind_ = nullptr;  // the ssh_bind that holds the host key
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace yarnloom_board
