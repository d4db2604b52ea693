#include "tools/board/drop_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/pc/host_line.h"
#include "tools/board/console_socket.h"
#include "tools/board/door_exec.h"
#include "tools/board/node_console.h"
#include "tools/board/node_list.h"

namespace yarnloom_board {

namespace {

// Where a caller's line on stdin/stdout goes in the door, off the console's descriptors.
constexpr int kMovedLineFd = 3;
// A backstop for a child's end that came just before poll.
constexpr int kPollMs = 1000;

volatile sig_atomic_t forwarded_signal = 0;

void on_forwarded_signal(int number) {
  forwarded_signal = number;
}
void on_child(int) {}

// The door's line once the console has stdin, stdout and stderr: "" when it cannot move.
// "fd:0" reads fd 0 and writes fd 1; moved to one descriptor, it is the same line only when
// both are one read-write file (a socket or a tty).
std::optional<std::string> line_off_stdio(const std::string& line, int& from) {
  std::string error;
  std::optional<LineSetting> setting = parse_line_setting(line, error);
  from = -1;
  if (!setting || setting->fd < 0 || setting->fd > STDERR_FILENO) return line;
  from = setting->fd;
  if (from == STDIN_FILENO) {
    struct stat in {
    }, out{};
    if (fstat(STDIN_FILENO, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0 ||
        in.st_dev != out.st_dev || in.st_ino != out.st_ino ||
        (fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE) != O_RDWR) {
      return std::nullopt;
    }
  }
  std::size_t options = line.find(',');
  return "fd:" + std::to_string(kMovedLineFd) +
         (options == std::string::npos ? "" : line.substr(options));
}

struct Watch {
  const DropDoor& door;
  pid_t child = 0;
  NodeConsole console;
  ConsoleSocket socket;
  int spy = -1;
};

void answer(Watch& w, const ReadyRequest& r) {
  std::string on = "node " + std::to_string(w.door.node);
  if (r.request.kind == ConsoleRequest::Kind::kNodes) {
    NodeListEntry entry;
    entry.node = w.door.node;
    entry.activity = NodeActivity::kInDoor;
    entry.name = w.door.caller;
    entry.spied = w.spy >= 0;
    send_console_answer(r.fd, node_list_text({entry}));
    close(r.fd);
    return;
  }
  std::string refusal;
  if (r.request.node != w.door.node) {
    refusal = "this dropfile call is on " + on + "\n";
  } else if (w.spy >= 0) {
    // One spy at a time: two keyboards on one door would fight.
    refusal = on + " already has a spy attached\n";
  } else if (!send_console_answer(r.fd, "", w.console.master)) {
    refusal = "the console could not be passed\n";
  }
  if (!refusal.empty()) {
    send_console_refusal(r.fd, refusal);
    close(r.fd);
    return;
  }
  w.spy = r.fd;  // the spy reads the console now
  redraw_node_console(w.child);
}

// Only the end of the spy's connection (a detach) means anything.
void read_spy(Watch& w) {
  char drain[64];
  ssize_t n = recv(w.spy, drain, sizeof drain, MSG_DONTWAIT);
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) return;
  close(w.spy);
  w.spy = -1;
  reset_node_console_size(w.console);
}

// Exits with 1 when the door cannot be run, as dropfile does when it runs it itself.
[[noreturn]] void become_door(const Watch& w, const std::string& line, int line_from) {
  for (int number : {SIGHUP, SIGTERM, SIGINT, SIGCHLD, SIGPIPE}) signal(number, SIG_DFL);
  int report = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);  // should exec fail
  if (line_from >= 0 && dup2(line_from, kMovedLineFd) < 0) _exit(1);
  if (setenv("LTL_COM1", line.c_str(), 1) != 0 || !take_node_console(w.console)) _exit(1);
  exec_door(w.door.program, w.door.board, w.door.node_dir, w.door.mode,
            report >= 0 ? report : STDERR_FILENO);
  _exit(1);
}

int exit_status(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

std::optional<int> run_door_on_console(const DropDoor& door) {
  int line_from = -1;
  std::optional<std::string> line = line_off_stdio(door.line, line_from);
  if (!line) return std::nullopt;
  Watch w{door, 0, {}, {}, -1};
  std::string problem = open_node_console(w.console);
  if (problem.empty()) {
    problem = open_console_socket_at(
        w.socket, node_console_socket_path(door.board, door.node),
        "another dropfile call answers on node " + std::to_string(door.node));
    if (!problem.empty()) close_node_console(w.console);
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "%s; the door runs without a console\n", problem.c_str());
    return std::nullopt;
  }

  // A hang-up or a stop meant for this process is meant for the door.
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_forwarded_signal;
  for (int number : {SIGHUP, SIGTERM, SIGINT}) sigaction(number, &action, nullptr);
  action.sa_handler = on_child;
  sigaction(SIGCHLD, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  w.child = fork();
  if (w.child < 0) {
    std::perror("fork");
    close_console_socket(w.socket);
    close_node_console(w.console);
    return 1;
  }
  if (w.child == 0) become_door(w, *line, line_from);
  if (door.own_line_fd >= 0) close(door.own_line_fd);

  int status = 0;
  while (waitpid(w.child, &status, WNOHANG) != w.child) {
    if (forwarded_signal != 0) {
      kill(w.child, forwarded_signal);
      forwarded_signal = 0;
    }
    std::vector<pollfd> fds;
    if (w.spy >= 0) {
      fds.push_back({w.spy, POLLIN, 0});
    } else if (!w.console.hung_up) {
      fds.push_back({w.console.master, POLLIN, 0});
    }
    std::size_t first_socket = fds.size();
    add_console_socket_fds(w.socket, fds);
    if (poll(fds.data(), fds.size(), kPollMs) < 0) continue;
    if (first_socket == 1 && fds[0].revents != 0) {
      if (fds[0].fd == w.spy) {
        read_spy(w);
      } else {
        drain_node_console(w.console);
      }
    }
    std::vector<pollfd> socket_fds(fds.begin() + static_cast<long>(first_socket), fds.end());
    for (const ReadyRequest& r : take_console_requests(w.socket, socket_fds)) answer(w, r);
  }
  if (w.spy >= 0) close(w.spy);
  close_console_socket(w.socket);
  close_node_console(w.console);
  return exit_status(status);
}

}  // namespace yarnloom_board
