// `dropfile --connect HOST:PORT`: some BBSes run a door in a socket mode, listening on a TCP
// port (named on the door's command line) for the door to connect to, and relay the caller's
// bytes through that connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace yarnloom_board {

struct HostPort {
  std::string host;  // a name or an address; an IPv6 address without its brackets
  std::string port;  // digits, 1 to 65535
};

// "host:port", "192.0.2.7:5000" or "[::1]:5000"; nothing for anything else.
std::optional<HostPort> parse_host_port(std::string_view text);

// A connection to HOST:PORT whose descriptor a program started next inherits, or -1 with
// the reason in error. Gives up after timeout_ms when the far end does not answer.
int connect_to_bbs(std::string_view host_port, int timeout_ms, std::string& error);

}  // namespace yarnloom_board
