/*
 * Turns a numeric address and a port into a listening TCP socket, and reads addresses and ports
 * back off open sockets. Each function works on a sockaddr_storage, which has room for either
 * family, and views it as IPv4 or IPv6 by the family set in it.
 */
#include "tools/board/listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace yarnloom_board {

namespace {

std::string text_of(int family, const void* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (inet_ntop(family, address, text, sizeof text) == nullptr) return "?";
  return text;
}

}  // namespace

int listen_on(const std::string& address, int port, std::string& error) {
  sockaddr_storage storage{};
  socklen_t size = 0;
  int family = AF_INET;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    size = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    family = AF_INET6;
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    size = sizeof *v6;
  } else {
    error = "\"" + address + "\" is not an IPv4 or IPv6 address";
    return -1;
  }
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  int on = 1;
  // Lets a restarted server bind while connections of its last run still linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (family == AF_INET6) {
    int off = 0;  // "::" takes IPv4 callers too
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || listen(fd, 64) != 0) {
    // The reason is taken before close, which may change errno.
    error = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

int listening_port(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

PeerAddress peer_address(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {"?", "?"};
  if (address.ss_family == AF_INET) {
    std::string text = text_of(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr);
    return {text, text};
  }
  if (address.ss_family != AF_INET6) return {"local", "local"};
  in6_addr a = reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr;
  // On a "::" socket an IPv4 caller shows up as ::ffff:192.0.2.7. Its last four bytes are the IPv4
  // address, so it is logged and counted just as on an IPv4 socket.
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    std::string text = text_of(AF_INET, &a.s6_addr[12]);
    return {text, text};
  }
  std::string shown = text_of(AF_INET6, &a);
  // One host has a whole /64 to choose its addresses from.
  std::memset(&a.s6_addr[8], 0, 8);
  // The lower eight bytes are zero by now: 2001:db8:1:2::7 is shown whole, and counted under
  // 2001:db8:1:2::/64.
  return {shown, text_of(AF_INET6, &a) + "/64"};
}

}  // namespace yarnloom_board
