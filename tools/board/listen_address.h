// Where `serve` listens (--bind: an IPv4 or IPv6 address, 127.0.0.1 unless the sysop opens
// the board to a LAN or to every interface) and how a caller's address is named in the log
// and counted for logon pacing.
#pragma once

#include <string>

namespace yarnloom_board {

inline constexpr const char* kDefaultBindAddress = "127.0.0.1";

// A listening, non-blocking socket on address and port (0 for any free one), or -1 with the
// reason in `error`. "::" listens on every interface, IPv4 included where the host maps it.
int listen_on(const std::string& address, int port, std::string& error);

// The port a listening socket has taken.
int listening_port(int fd);

struct PeerAddress {
  std::string shown;       // for the log: 192.0.2.7 or 2001:db8::7
  std::string pacing_key;  // what failures are counted under: IPv6 by its /64, one host's block
};

PeerAddress peer_address(int fd);

}  // namespace yarnloom_board
