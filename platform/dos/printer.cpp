#include "platform/dos/printer.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <string>

#include "platform/dos/environment.h"

namespace {

// The BIOS keeps four printer ports in its data area.
constexpr int kPrinterCount = 4;

int printer_fds[kPrinterCount] = {-1, -1, -1, -1};

// The printer's host file, opened on first use; -1 when there is none.
int printer_fd(int printer) {
  if (printer < 0 || printer >= kPrinterCount) return -1;
  if (printer_fds[printer] >= 0) return printer_fds[printer];
  auto path = platform_getenv("LTL_LPT" + std::to_string(printer + 1));
  if (!path || path->empty()) return -1;
  // Opened without waiting: a pipe that nobody reads, or a serial line without carrier,
  // would otherwise hold the whole door in open(); such a printer times out instead.
  int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                  0644);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  printer_fds[printer] = fd;
  return fd;
}

}  // namespace

PrinterResult platform_print_text(int printer, std::string_view bytes) {
  PrinterResult result;
  result.status = kPrinterSelected | kPrinterNotBusy;
  int fd = printer_fd(printer);
  if (fd < 0) {
    result.status = kPrinterTimeOut;
    return result;
  }
  while (result.printed < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + result.printed, bytes.size() - result.printed);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result.status = kPrinterTimeOut;
      break;
    }
    result.printed += static_cast<std::size_t>(n);
  }
  return result;
}

void platform_printer_reset() {
  for (int& fd : printer_fds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}
