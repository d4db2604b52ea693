/*
 * Turns a HOST:PORT text into a connected stream socket. connect_to_bbs splits the text with
 * parse_host_port, resolves the host, then tries the addresses found in order until one connects,
 * with finish_connect waiting for each attempt still in progress. A failure gives -1 and a message
 * in error; success leaves error as it was.
 */
#include "tools/board/bbs_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace yarnloom_board {

std::optional<HostPort> parse_host_port(std::string_view text) {
  // The last colon splits the text, so "[::1]:5000" gives host "[::1]" and port "5000".
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon), port = text.substr(colon + 1);
  if (host.starts_with('[') && host.ends_with(']')) {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;  // an IPv6 address needs its brackets
  }
  // Five digits at most keep number at or below 99999, so the sum cannot overflow before the range
  // check.
  if (host.empty() || port.empty() || port.size() > 5) return std::nullopt;
  long number = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 65535) return std::nullopt;
  return HostPort{std::string(host), std::string(port)};
}

namespace {

// Waits for a non-blocking connect to finish; 0 or the errno it failed with.
int finish_connect(int fd, int timeout_ms) {
  pollfd p{fd, POLLOUT, 0};
  int ready = 0;
  do {
    ready = poll(&p, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return ETIMEDOUT;
  if (ready < 0) return errno;
  // A finished poll only says that the attempt has ended; SO_ERROR holds its outcome, 0 for
  // success.
  int failure = 0;
  socklen_t size = sizeof failure;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) return errno;
  return failure;
}

}  // namespace

int connect_to_bbs(std::string_view host_port, int timeout_ms, std::string& error) {
  std::optional<HostPort> target = parse_host_port(host_port);
  if (!target) {
    error = "\"" + std::string(host_port) + "\" is not HOST:PORT";
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int failure = getaddrinfo(target->host.c_str(), target->port.c_str(), &hints, &found)) {
    error = "cannot find " + target->host + ": " + gai_strerror(failure);
    return -1;
  }
  int failure = 0;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    // Non-blocking, so that connect returns at once and finish_connect can apply timeout_ms, which
    // starts anew for each address.
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      // Overwritten by each later attempt: the message below reports the last address's failure.
      failure = errno;
      continue;
    }
    failure = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (failure == EINPROGRESS) failure = finish_connect(fd, timeout_ms);
    if (failure != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    error = "cannot connect to " + std::string(host_port) + ": " + std::strerror(failure);
    return -1;
  }
  // The door puts the line in non-blocking mode itself and restores what it found.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace yarnloom_board
