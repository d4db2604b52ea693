/*
 * Serves one-line requests over a Unix stream socket and holds the client's side too. The server
 * opens a listener, adds its descriptors to the caller's poll set and, after the poll, reads
 * waiting connections, accepts new ones and returns the complete requests for the caller to
 * answer. ConsoleSocket carries the listener, its path and the unfinished connections between
 * these calls. The client connects, sends one line and reads until the connection ends or a
 * descriptor arrives.
 */
#include "tools/board/console_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "tools/board/board_files.h"
#include "tools/board/node_files.h"

namespace yarnloom_board {

namespace {

// A request line is short; anything longer is not one.
constexpr std::size_t kLongestRequest = 32;
// Connections that have not sent their line yet; beyond this the oldest is dropped.
constexpr std::size_t kMostPending = 16;

// False when the name with its ending zero does not fit sun_path. Linux gives it 108 bytes, so a
// name of 107 bytes fits and one of 108 does not.
bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  const std::string& name = path.native();
  if (name.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  return true;
}

// The kernel supplies the peer's uid, so the client cannot state it. A failed lookup counts as
// another account.
bool from_this_account(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// Takes over fd: it is closed whether or not the refusal could be sent.
void refuse(int fd, std::string_view why) {
  send_console_refusal(fd, why);
  close(fd);
}

constexpr std::string_view kOk = "ok\n";
constexpr std::string_view kRefused = "refused\n";

// Sends text in one message, with console_fd attached as SCM_RIGHTS when it is not negative. The
// receiver gets its own descriptor for the same open file, so console_fd remains the caller's to
// close. A stream socket needs at least one byte of data to carry a descriptor; the "ok" line in
// front supplies it even when the answer's text is empty.
bool send_with_fd(int fd, std::string_view text, int console_fd) {
  iovec data{const_cast<char*>(text.data()), text.size()};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (console_fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &console_fd, sizeof(int));
  }
  // The answer is a line or a short list: it fits the socket's buffer at once.
  ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
  // A partly sent answer counts as not sent.
  return n == static_cast<ssize_t>(text.size());
}

// Collects text until the peer closes, an error comes or a descriptor arrives. It has to stop at
// the descriptor, because that connection stays open while the console is in use and waiting for
// its end would block. Text in the same message as the descriptor is kept.
std::string receive_all(int fd, int& received_fd) {
  received_fd = -1;
  std::string text;
  while (received_fd < 0) {
    char buffer[1024];
    iovec data{buffer, sizeof buffer};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // The received descriptor is close-on-exec from the start, so a program started meanwhile does
    // not inherit it.
    ssize_t n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
      if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_RIGHTS) {
        std::memcpy(&received_fd, CMSG_DATA(h), sizeof(int));
      }
    }
  }
  return text;
}

void accept_connections(ConsoleSocket& socket) {
  while (true) {
    // The listener does not block, so an empty queue ends the loop with an error instead of
    // holding up the caller.
    int fd = accept4(socket.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!from_this_account(fd)) {
      refuse(fd, "only the account running serve may use its socket\n");
      continue;
    }
    // With 16 waiting, the oldest is closed before the newcomer is added, which makes 16 again.
    // Silent clients therefore cannot use up descriptors without limit.
    if (socket.pending.size() >= kMostPending) {
      close(socket.pending.front().fd);
      socket.pending.erase(socket.pending.begin());
    }
    socket.pending.push_back({fd, ""});
  }
}

// Reads what has come on a pending connection; true when it is done with (answered, closed
// or complete in `ready`).
bool read_pending(ConsoleSocket::Pending& p, std::vector<ReadyRequest>& ready) {
  char buffer[64];
  ssize_t n = recv(p.fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  // A client that closes before its line end gets no answer, and what it had sent is dropped.
  if (n <= 0) {
    close(p.fd);
    return true;
  }
  p.line.append(buffer, static_cast<std::size_t>(n));
  std::size_t end = p.line.find('\n');
  if (end == std::string::npos) {
    // Up to 32 bytes without a line end wait for more; from 33 on, what has come is taken as the
    // whole line.
    if (p.line.size() <= kLongestRequest) return false;
    end = p.line.size();
  }
  // Only the first line counts: "nodes\r\nspy 1" gives "nodes", and the rest is discarded.
  std::string line = p.line.substr(0, end);
  if (line.ends_with('\r')) line.pop_back();
  std::optional<ConsoleRequest> request = parse_console_request(line);
  if (!request) {
    refuse(p.fd, "serve does not know that request\n");
  } else {
    // The descriptor now belongs to whoever takes the request, so it is not closed here although
    // the pending entry goes.
    ready.push_back({p.fd, *request});
  }
  return true;
}

}  // namespace

// Matches exactly, with no trimming or change of case. The number must use up the rest of the
// line: "spy 12" gives node 12, while "spy 1x" stops early and is no request. A number too large
// for an int comes back as an error, and zero or less is turned down.
std::optional<ConsoleRequest> parse_console_request(std::string_view line) {
  if (line == "nodes") return ConsoleRequest{ConsoleRequest::Kind::kNodes, 0};
  constexpr std::string_view kSpy = "spy ";
  if (!line.starts_with(kSpy)) return std::nullopt;
  std::string_view digits = line.substr(kSpy.size());
  int node = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), node);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || node < 1) {
    return std::nullopt;
  }
  return ConsoleRequest{ConsoleRequest::Kind::kSpy, node};
}

std::filesystem::path console_socket_path(const std::filesystem::path& board) {
  return board_path(board, kConsoleSocketName);
}

std::filesystem::path node_console_socket_path(const std::filesystem::path& board, int node) {
  return node_directory(board, node) / kNodeConsoleSocketName;
}

std::string open_console_socket(ConsoleSocket& socket, const std::filesystem::path& board) {
  return open_console_socket_at(socket, console_socket_path(board),
                                "another serve is running for " + board.string());
}

// The order matters: the name is checked for length, then whatever stands at the path is examined,
// and only a socket on which no connection succeeds is removed to make room for bind. listener and
// path are set at the very end, so a failed open leaves the ConsoleSocket as it was.
std::string open_console_socket_at(ConsoleSocket& socket, const std::filesystem::path& path,
                                   std::string_view in_use) {
  sockaddr_un address{};
  if (!socket_address(path, address)) return path.string() + " is too long for a socket's name";
  struct stat found {};
  // lstat looks at the path itself, so a symbolic link is reported as in the way and not followed.
  if (lstat(path.c_str(), &found) == 0) {
    if (!S_ISSOCK(found.st_mode)) return path.string() + " is in the way (it is not a socket)";
    int probe = connect_console_socket_at(path);
    if (probe >= 0) {
      close(probe);
      return std::string(in_use);
    }
    unlink(path.c_str());  // left by a process that is gone
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::string("cannot make a socket: ") + std::strerror(errno);
  // Only this account may connect: the socket is made 0600 from the start.
  mode_t saved = umask(0177);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Kept at once, before a later call can change errno. The umask belongs to the whole process and
  // is put back straight after bind.
  int bind_error = errno;
  umask(saved);
  if (bound != 0 || listen(fd, 8) != 0) {
    std::string problem =
        "cannot listen on " + path.string() + ": " + std::strerror(bound != 0 ? bind_error : errno);
    close(fd);
    return problem;
  }
  socket.listener = fd;
  socket.path = path;
  return "";
}

// Removes the socket's file only while this object is listening, so one that failed to open leaves
// a running serve's socket alone. A second call does nothing. Connections already handed out as
// ready requests are not closed here.
void close_console_socket(ConsoleSocket& socket) {
  for (const ConsoleSocket::Pending& p : socket.pending) close(p.fd);
  socket.pending.clear();
  if (socket.listener >= 0) {
    close(socket.listener);
    unlink(socket.path.c_str());
  }
  socket.listener = -1;
}

void add_console_socket_fds(const ConsoleSocket& socket, std::vector<pollfd>& fds) {
  if (socket.listener < 0) return;
  fds.push_back({socket.listener, POLLIN, 0});
  for (const ConsoleSocket::Pending& p : socket.pending) fds.push_back({p.fd, POLLIN, 0});
}

std::vector<ReadyRequest> take_console_requests(ConsoleSocket& socket,
                                                const std::vector<pollfd>& fds) {
  std::vector<ReadyRequest> ready;
  // Looks a descriptor up by number, so fds may hold other entries in any order.
  auto ready_fd = [&](int fd) {
    return std::any_of(fds.begin(), fds.end(), [&](const pollfd& p) {
      return p.fd == fd && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    });
  };
  // Those polled only: a connection accepted now has been seen by no poll yet.
  std::erase_if(socket.pending, [&](ConsoleSocket::Pending& p) {
    return ready_fd(p.fd) && read_pending(p, ready);
  });
  // Accepting comes after reading because a new connection may get the number of one just closed,
  // and would then match that one's old poll result.
  if (socket.listener >= 0 && ready_fd(socket.listener)) accept_connections(socket);
  return ready;
}

bool send_console_answer(int fd, std::string_view text, int console_fd) {
  return send_with_fd(fd, std::string(kOk) + std::string(text), console_fd);
}

void send_console_refusal(int fd, std::string_view why) {
  send_with_fd(fd, std::string(kRefused) + std::string(why), -1);
}

int connect_console_socket(const std::filesystem::path& board) {
  return connect_console_socket_at(console_socket_path(board));
}

int connect_console_socket_at(const std::filesystem::path& path) {
  sockaddr_un address{};
  if (!socket_address(path, address)) {
    // No system call has failed at this point, so errno is set by hand to keep the promise to the
    // caller.
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // close may change errno, so the reason connect failed is kept across it.
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Leaves fd open for the caller, who must keep it for as long as a console is attached.
ConsoleAnswer ask_console(int fd, std::string_view request) {
  std::string line = std::string(request) + "\n";
  // serve may have refused and closed already; its answer is still there to read.
  [[maybe_unused]] ssize_t sent = send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  ConsoleAnswer answer;
  std::string text = receive_all(fd, answer.console_fd);
  if (text.starts_with(kOk)) {
    answer.ok = true;
    answer.text = text.substr(kOk.size());
  } else if (text.starts_with(kRefused)) {
    answer.text = text.substr(kRefused.size());
  } else {
    answer.text = "serve gave no answer\n";
  }
  // A descriptor that came without an "ok" is closed here, so console_fd is set only on success.
  if (!answer.ok && answer.console_fd >= 0) {
    close(answer.console_fd);
    answer.console_fd = -1;
  }
  return answer;
}

}  // namespace yarnloom_board
