// A remote caller for tests: one end of a socketpair is the line behind COM1 of the virtual
// PC, the test holds the other. The port is opened with the chosen driver for a remote call.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "kit/line/serial_port.h"
#include "platform/pc/virtual_pc.h"

namespace lintel {

class SerialTestLine {
 public:
  // REQUIRES: the console's local flag is off (com_open forces port 0 otherwise).
  explicit SerialTestLine(ComDriver driver = ComDriver::kInterrupt, std::string options = "") {
    platform_virtual_pc_reset_for_tests();
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds_);
    attached_ = platform_virtual_pc_attach_line(1, "fd:" + std::to_string(fds_[0]) + options);
    serial_port.port_number = 1;
    serial_port.driver = driver;
    com_open();
  }
  ~SerialTestLine() {
    com_close();
    platform_virtual_pc_reset_for_tests();
    close(fds_[0]);
    hang_up();
  }
  SerialTestLine(const SerialTestLine&) = delete;
  SerialTestLine& operator=(const SerialTestLine&) = delete;

  bool attached() const { return attached_; }
  // The caller types.
  void type(std::string_view bytes) { (void)!write(fds_[1], bytes.data(), bytes.size()); }
  // What reached the caller so far.
  std::string read() {
    std::string got;
    char buffer[4096];
    for (;;) {
      ssize_t n = recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      got.append(buffer, std::size_t(n));
    }
    return got;
  }
  // The caller's end is closed: the line loses its carrier.
  void hang_up() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }
  int caller_fd() const { return fds_[1]; }
  // Small socket buffers, so a caller who stops reading holds output up within a few KB.
  void shrink_buffers() {
    int size = 1024;
    setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fds_[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }

 private:
  int fds_[2] = {-1, -1};
  bool attached_ = false;
};

}  // namespace lintel
