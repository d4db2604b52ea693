#include "tools/board/spy.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/board/console_socket.h"

namespace yarnloom_board {

namespace {

// The sysop's screen of their own comes back on detach: the node is shown on the alternate
// screen, cleared first.
constexpr std::string_view kEnterSpy = "\x1b[?1049h\x1b[H\x1b[2J";
constexpr std::string_view kLeaveSpy = "\x1b[0m\x1b[?25h\x1b[?1l\x1b>\x1b[?1049l";

volatile sig_atomic_t told_to_stop = 0;
volatile sig_atomic_t resized = 1;  // the console takes this terminal's size when attached

void on_stop_signal(int) {
  told_to_stop = 1;
}
void on_window_change(int) {
  resized = 1;
}

// A spy told to stop detaches as with the key, giving the sysop's terminal back.
void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
  action.sa_handler = on_window_change;
  sigaction(SIGWINCH, &action, nullptr);
}

// The door's screen is laid out on the sysop's terminal as on its own: at the foot of a taller
// one, cut to fit a smaller one. The resize has the door draw everything again.
void follow_window_size(int console) {
  if (!resized) return;
  resized = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    ioctl(console, TIOCSWINSZ, &size);
  }
}

// Connects to a sysop socket: serve's, or a dropfile call's. False when nothing answers
// there; true with fd -1 when it cannot be reached for another reason (said on stderr).
bool connect_at(const std::filesystem::path& path, int& fd) {
  fd = connect_console_socket_at(path);
  if (fd >= 0) return true;
  if (errno == ENOENT || errno == ECONNREFUSED) return false;
  std::fprintf(stderr, "cannot reach %s: %s\n", path.c_str(), std::strerror(errno));
  return true;
}

// The nodes that have a dropfile call's socket, in order.
std::vector<int> dropfile_nodes(const std::filesystem::path& board) {
  std::vector<int> nodes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(board, error)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with("NODE") || name.size() == 4 || name.size() > 7) continue;
    int node = 0;
    auto [end, bad] = std::from_chars(name.data() + 4, name.data() + name.size(), node);
    if (bad != std::errc{} || end != name.data() + name.size() || node < 1) continue;
    std::error_code missing;
    if (std::filesystem::is_socket(node_console_socket_path(board, node), missing)) {
      nodes.push_back(node);
    }
  }
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A terminal left non-blocking by another program: wait for room.
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
      continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

enum class SpyEnd { kDetached, kCallEnded, kTerminalGone };

// Relays between the sysop's terminal and the console until one of them ends. Keys the door
// has not taken yet wait here, not in a blocked write: the door may be waiting for its screen
// to be read meanwhile.
SpyEnd relay(int console, int connection) {
  char buffer[4096];
  std::string keys;
  bool detaching = false;
  while (!told_to_stop) {
    if (detaching && keys.empty()) return SpyEnd::kDetached;
    follow_window_size(console);
    bool reading_keys = keys.empty() && !detaching;
    short console_events = POLLIN | (keys.empty() ? 0 : POLLOUT);
    pollfd fds[3] = {{reading_keys ? STDIN_FILENO : -1, POLLIN, 0},
                     {console, console_events, 0},
                     {connection, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return SpyEnd::kTerminalGone;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(console, buffer, sizeof buffer);
      if (n > 0) {
        if (!write_all(STDOUT_FILENO, buffer, static_cast<std::size_t>(n))) {
          return SpyEnd::kTerminalGone;
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        return SpyEnd::kCallEnded;  // the door's side is closed
      }
    }
    // serve closes the connection when the door ends or serve stops.
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) return SpyEnd::kCallEnded;
    if ((fds[1].revents & POLLOUT) && !keys.empty()) {
      ssize_t n = write(console, keys.data(), keys.size());
      if (n > 0) keys.erase(0, static_cast<std::size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) return SpyEnd::kCallEnded;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return SpyEnd::kTerminalGone;
      std::string_view typed(buffer, static_cast<std::size_t>(n));
      std::size_t detach = typed.find(static_cast<char>(kSpyDetachKey));
      keys = typed.substr(0, detach);
      detaching = detach != std::string_view::npos;
    }
  }
  return SpyEnd::kDetached;
}

}  // namespace

int list_nodes(const std::filesystem::path& board) {
  std::string text;
  bool answered = false;
  int fd = -1;
  if (connect_at(console_socket_path(board), fd)) {
    if (fd < 0) return 1;
    ConsoleAnswer answer = ask_console(fd, "nodes");
    close(fd);
    if (!answer.ok) {
      std::fputs(answer.text.c_str(), stderr);
      return 1;
    }
    text = answer.text;
    answered = true;
  }
  for (int node : dropfile_nodes(board)) {
    if (!connect_at(node_console_socket_path(board, node), fd) || fd < 0) continue;
    ConsoleAnswer answer = ask_console(fd, "nodes");
    close(fd);
    if (!answer.ok) continue;
    // Each answer has the list's heading: it is shown once.
    std::string rows = answer.text;
    std::size_t heading = rows.find('\n');
    if (!text.empty() && heading != std::string::npos) rows.erase(0, heading + 1);
    text += rows;
    answered = true;
  }
  if (!answered) {
    std::fprintf(stderr, "no serve is running for %s, nor a dropfile call\n", board.c_str());
    return 1;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}

int spy_on_node(const std::filesystem::path& board, int node) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "spy needs a terminal\n");
    return 1;
  }
  std::string request = "spy " + std::to_string(node);
  int connection = -1;
  bool reached = connect_at(console_socket_path(board), connection);
  if (reached && connection < 0) return 1;
  ConsoleAnswer answer;
  if (reached) answer = ask_console(connection, request);
  // A node serve does not have may be a dropfile call's.
  if (answer.console_fd < 0) {
    int fd = -1;
    if (connect_at(node_console_socket_path(board, node), fd)) {
      if (fd < 0) return 1;
      if (connection >= 0) close(connection);
      connection = fd;
      answer = ask_console(connection, request);
      reached = true;
    }
  }
  if (!reached) {
    std::fprintf(stderr, "no serve is running for %s, nor a dropfile call on node %d\n",
                 board.c_str(), node);
    return 1;
  }
  int console = answer.console_fd;
  if (console < 0) {
    std::fputs(answer.ok ? "no console came\n" : answer.text.c_str(), stderr);
    close(connection);
    return 1;
  }
  catch_stop_signals();
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  write_all(STDOUT_FILENO, kEnterSpy.data(), kEnterSpy.size());
  SpyEnd end = relay(console, connection);
  write_all(STDOUT_FILENO, kLeaveSpy.data(), kLeaveSpy.size());
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  close(console);
  close(connection);
  switch (end) {
    case SpyEnd::kDetached:
      std::printf("detached from node %d; the call goes on\n", node);
      return 0;
    case SpyEnd::kCallEnded:
      std::printf("the door on node %d has ended\n", node);
      return 0;
    case SpyEnd::kTerminalGone:
      return 1;
  }
  return 1;
}

}  // namespace yarnloom_board
