#include "tools/board/serve.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "tools/board/board_call.h"
#include "tools/board/board_files.h"
#include "tools/board/board_users.h"
#include "tools/board/door_exec.h"
#include "tools/board/listen_address.h"
#include "tools/board/logon_dialogue.h"
#include "tools/board/logon_pacing.h"
#include "tools/board/node_files.h"
#include "tools/board/node_table.h"

namespace {

using Clock = std::chrono::steady_clock;

// The door always finds its caller on this descriptor.
constexpr int kDoorLineFd = 3;

// What the board holds for a caller who does not read: past it the caller is dropped.
constexpr std::size_t kMostPendingOutput = 64 * 1024;

int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t stop_requested = 0;

void on_signal(int number) {
  if (number != SIGCHLD) stop_requested = 1;
  int saved = errno;
  char byte = static_cast<char>(number);
  [[maybe_unused]] ssize_t n = write(signal_pipe[1], &byte, 1);
  errno = saved;
}

struct Caller {
  int fd = -1;
  int node = 0;
  PeerAddress address;
  LogonDialogue dialogue;
  std::string output;                           // for the caller, not yet written
  pid_t door = 0;                               // the door running for this caller, or 0
  Clock::time_point logon_deadline;             // the caller is hung up then, whatever is unwritten
  std::optional<Clock::time_point> held_until;  // the board's wait after a failed logon
};

struct Board {
  std::filesystem::path dir;
  ServeOptions options;
  std::string name;
  std::string door;
  NodeTable nodes;
  std::list<Caller> callers;
  LogonPacing pacing;
};

bool is_held(const Caller& c) {
  return c.held_until && Clock::now() < *c.held_until;
}

std::string board_name_of(const std::filesystem::path& dir) {
  std::string dat = read_bytes(board_path(dir, kPcboardDatName)).value_or("");
  std::size_t at = 0;
  for (int line = 1; line < 94 && at != std::string::npos; ++line) {
    at = dat.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "the board";
  std::string name = dat.substr(at, dat.find_first_of("\r\n", at) - at);
  return name.empty() ? "the board" : name;
}

std::optional<LogonUser> find_logon_user(const std::filesystem::path& dir, std::string_view name) {
  // Read afresh each time: a caller added meanwhile can log on at once.
  std::vector<UserRecord> users = users_of(read_bytes(board_path(dir, kUsersName)).value_or(""));
  std::optional<std::uint16_t> number = find_user_named(users, name);
  // Level 0 is locked out (a removed caller among them).
  if (!number || users[*number - 1].security == 0) return std::nullopt;
  return LogonUser{*number, std::string(users[*number - 1].password.trimmed().view())};
}

// Writes what the socket takes now; the rest waits for the next turn of the loop.
void write_pending(Caller& c) {
  if (is_held(c)) return;
  while (!c.output.empty()) {
    ssize_t n = send(c.fd, c.output.data(), c.output.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      c.output.clear();  // the caller has gone
      c.dialogue.step = LogonStep::kHangUp;
      return;
    }
    c.output.erase(0, static_cast<std::size_t>(n));
  }
}

// True while the caller is still there: nothing has shut the socket down (the door does
// when it hangs up) and the far end has not closed it.
bool still_connected(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) < 0) return false;
  return (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) == 0;
}

void start_door(Board& b, Caller& c) {
  std::uint16_t record = c.dialogue.user->record;
  std::vector<UserRecord> users = users_of(read_bytes(board_path(b.dir, kUsersName)).value_or(""));
  std::string problem;
  if (record > users.size()) {
    problem = "the caller's record is gone from USERS";
  } else {
    CallOptions call;
    call.mode = b.options.mode;
    problem = write_node_files(b.dir, c.node, call_block(users[record - 1], record, call));
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "yarnloom-board: node %d: %s\n", c.node, problem.c_str());
    c.output += "\r\nThe door cannot be opened just now. Goodbye.\r\n";
    c.dialogue.step = LogonStep::kHangUp;
    return;
  }
  write_pending(c);  // the caller sees "Opening the door" before the door speaks
  std::fflush(stdout);
  // The child writes errno here when the door cannot be run; a door that runs closes it.
  int exec_failure[2];
  if (pipe2(exec_failure, O_CLOEXEC) != 0) {
    std::perror("yarnloom-board: pipe");
    c.dialogue.step = LogonStep::kHangUp;
    return;
  }
  pid_t child = fork();
  if (child < 0) {
    std::perror("yarnloom-board: fork");
    close(exec_failure[0]);
    close(exec_failure[1]);
    c.dialogue.step = LogonStep::kHangUp;
    return;
  }
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) _exit(126);
    // dup2 clears close-on-exec, so the door inherits this caller's socket and no other.
    if (c.fd == kDoorLineFd) {
      fcntl(c.fd, F_SETFD, 0);
    } else if (dup2(c.fd, kDoorLineFd) < 0) {
      _exit(126);
    }
    // A raw TCP client (one that never answered the telnet options) ends lines with LF.
    std::string line = "fd:" + std::to_string(kDoorLineFd) + ",telnet";
    if (!c.dialogue.telnet_seen) line += ",lf";
    setenv("LTL_COM1", line.c_str(), 1);
    setenv("LTL_HEADLESS", "1", 1);
    exec_door(b.door, b.dir, node_directory(b.dir, c.node), b.options.mode);
    int error = errno;
    [[maybe_unused]] ssize_t n = write(exec_failure[1], &error, sizeof error);
    _exit(127);
  }
  close(exec_failure[1]);
  int error = 0;
  ssize_t got;
  while ((got = read(exec_failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(exec_failure[0]);
  if (got == sizeof error) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    std::printf("node %d: the door %s cannot be run: %s\n", c.node, b.door.c_str(),
                std::strerror(error));
    std::fflush(stdout);
    c.output += "The door cannot be opened just now. Goodbye.\r\n";
    c.dialogue.step = LogonStep::kHangUp;
    write_pending(c);
    return;
  }
  std::printf("node %d: %s in the door (process %d)\n", c.node, c.dialogue.name.c_str(),
              static_cast<int>(child));
  std::fflush(stdout);
  c.door = child;
}

void accept_callers(Board& b, int listener) {
  while (true) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    std::optional<int> node = take_node(b.nodes);
    if (!node) {
      std::string busy = board_busy_text(b.name);
      [[maybe_unused]] ssize_t n = send(fd, busy.data(), busy.size(), MSG_NOSIGNAL);
      shutdown(fd, SHUT_RDWR);
      close(fd);
      std::printf("a caller was told every node is busy\n");
      std::fflush(stdout);
      continue;
    }
    Caller& c = b.callers.emplace_back();
    c.fd = fd;
    c.node = *node;
    c.address = peer_address(fd);
    c.dialogue = logon_open(b.name, c.output);
    c.logon_deadline = Clock::now() + std::chrono::seconds(b.options.logon_seconds);
    write_pending(c);
  }
}

// After a wrong name or password: logged, and the caller's next answer waits as long as
// the pacing of its address says.
void note_failure(Board& b, Caller& c) {
  std::int64_t wait_ms = note_failed_logon(b.pacing, c.address.pacing_key, platform_monotonic_ms());
  int count = failed_logons(b.pacing, c.address.pacing_key, platform_monotonic_ms());
  std::printf("node %d: a failed logon from %s (failures from there: %d)", c.node,
              c.address.shown.c_str(), count);
  if (wait_ms > 0) {
    c.held_until = Clock::now() + std::chrono::milliseconds(wait_ms);
    std::printf("; its next answer waits %lld s", static_cast<long long>(wait_ms / 1000));
  }
  std::printf("\n");
  std::fflush(stdout);
}

void read_caller(Board& b, Caller& c) {
  // Peeked, and only what the dialogue takes is read: keys typed ahead after the password
  // stay in the socket for the door.
  std::uint8_t buffer[512];
  ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_PEEK);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    c.dialogue.step = LogonStep::kHangUp;
    c.output.clear();
    return;
  }
  if (n < 0) return;
  auto find = [&](std::string_view name) { return find_logon_user(b.dir, name); };
  int wrong_before = c.dialogue.wrong_answers;
  std::size_t used = 0;
  LogonStep step = logon_receive(c.dialogue, std::span(buffer, static_cast<std::size_t>(n)), find,
                                 c.output, &used);
  [[maybe_unused]] ssize_t taken = recv(c.fd, buffer, used, 0);
  if (c.dialogue.wrong_answers != wrong_before) note_failure(b, c);
  if (c.dialogue.refused_sample_password) {
    std::printf(
        "node %d: %s gave the sample password, which is refused: give them their own "
        "with yarnloom-board user passwd %s '%s'\n",
        c.node, c.dialogue.name.c_str(), b.dir.c_str(), c.dialogue.name.c_str());
    std::fflush(stdout);
    c.dialogue.refused_sample_password = false;
  }
  if (c.output.size() > kMostPendingOutput) {
    std::printf("node %d: %s reads nothing of what it is sent: dropped\n", c.node,
                c.address.shown.c_str());
    std::fflush(stdout);
    c.output.clear();
    c.dialogue.step = LogonStep::kHangUp;
    return;
  }
  write_pending(c);
  if (step == LogonStep::kRunDoor) start_door(b, c);
}

void end_door(Board& b, pid_t pid, int status) {
  for (Caller& c : b.callers) {
    if (c.door != pid) continue;
    c.door = 0;
    if (WIFSIGNALED(status)) {
      std::printf("node %d: the door was ended by signal %d (%s)\n", c.node, WTERMSIG(status),
                  strsignal(WTERMSIG(status)));
    } else {
      std::printf("node %d: the door ended with exit code %d\n", c.node, WEXITSTATUS(status));
    }
    std::fflush(stdout);
    if (WIFSIGNALED(status) && still_connected(c.fd) && !stop_requested) {
      // Offering it again would only loop on a door that keeps failing.
      c.output += "\r\nThe door stopped unexpectedly. Goodbye.\r\n";
      c.dialogue.step = LogonStep::kHangUp;
      write_pending(c);
    } else if (still_connected(c.fd) && !stop_requested) {
      logon_take_back(c.dialogue, c.output);
      c.logon_deadline = Clock::now() + std::chrono::seconds(b.options.logon_seconds);
      write_pending(c);
    } else {
      c.dialogue.step = LogonStep::kHangUp;
      c.output.clear();
    }
    return;
  }
}

void reap_doors(Board& b) {
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) end_door(b, pid, status);
}

// Callers whose goodbye has gone (or who left) are hung up and their nodes freed; at the
// logon time limit a caller is hung up whatever the board still holds for them.
void hang_up_finished(Board& b) {
  for (auto it = b.callers.begin(); it != b.callers.end();) {
    bool waiting = it->dialogue.step == LogonStep::kName ||
                   it->dialogue.step == LogonStep::kPassword ||
                   it->dialogue.step == LogonStep::kBack;
    bool out_of_time = it->door == 0 && Clock::now() >= it->logon_deadline;
    if (out_of_time && (waiting || !it->output.empty())) {
      std::printf("node %d: %s hung up at the logon time limit\n", it->node,
                  it->address.shown.c_str());
      std::fflush(stdout);
      it->held_until.reset();
      if (waiting) it->output += "\r\nNo answer. Goodbye.\r\n";
      it->dialogue.step = LogonStep::kHangUp;
      write_pending(*it);
      it->output.clear();  // what it has not taken by now it never will
    }
    if (it->door == 0 && it->dialogue.step == LogonStep::kHangUp && it->output.empty()) {
      shutdown(it->fd, SHUT_RDWR);
      close(it->fd);
      release_node(b.nodes, it->node);
      it = b.callers.erase(it);
    } else {
      ++it;
    }
  }
}

int poll_timeout(const Board& b) {
  std::optional<Clock::time_point> next;
  for (const Caller& c : b.callers) {
    if (c.door == 0 && (!next || c.logon_deadline < *next)) next = c.logon_deadline;
    if (c.door == 0 && c.held_until && *c.held_until < *next) next = c.held_until;
  }
  if (!next) return -1;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(ms + 1, 0, 60000));
}

void stop_doors(Board& b) {
  for (const Caller& c : b.callers) {
    if (c.door == 0) continue;
    std::printf("node %d: the board is closing: the door is ended\n", c.node);
    kill(c.door, SIGTERM);  // the sysop's disconnect, as the caller log then says
  }
  for (Caller& c : b.callers) {
    int status = 0;
    while (c.door != 0 && waitpid(c.door, &status, 0) < 0 && errno == EINTR) {
    }
    c.door = 0;
    shutdown(c.fd, SHUT_RDWR);
    close(c.fd);
  }
  b.callers.clear();
}

bool install_signals() {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGCHLD, SIGINT, SIGTERM}) sigaction(number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace

int serve_board(const std::filesystem::path& dir, const ServeOptions& options) {
  Board b;
  b.dir = std::filesystem::absolute(dir).lexically_normal();
  b.options = options;
  if (!read_bytes(board_path(b.dir, kUsersName))) {
    std::fprintf(stderr, "no USERS file in %s (run init first)\n", b.dir.c_str());
    return 1;
  }
  std::string longest = node_directory(b.dir, options.nodes).string();
  if (longest.size() > kLongestSystemDirectory) {
    std::fprintf(stderr,
                 "%s is longer than %zu characters, too long for the names the door builds in "
                 "it: serve a board in a shorter directory\n",
                 longest.c_str(), kLongestSystemDirectory);
    return 1;
  }
  b.name = board_name_of(b.dir);
  b.door = door_program(options.door);
  b.nodes = node_table(options.nodes);
  if (!install_signals()) {
    std::perror("yarnloom-board: pipe");
    return 1;
  }
  std::string error;
  int listener = listen_on(options.bind, options.port, error);
  if (listener < 0) {
    std::fprintf(stderr, "cannot listen on %s port %d: %s\n", options.bind.c_str(), options.port,
                 error.c_str());
    return 1;
  }
  std::printf("serving %s on %s port %d, %d nodes\n", b.dir.c_str(), options.bind.c_str(),
              listening_port(listener), options.nodes);
  warn_about_users(b.dir);
  std::fflush(stdout);

  while (!stop_requested) {
    std::vector<pollfd> fds = {{signal_pipe[0], POLLIN, 0}, {listener, POLLIN, 0}};
    std::vector<Caller*> polled;
    for (Caller& c : b.callers) {
      // While the door runs, the caller's bytes are the door's.
      if (c.door != 0) continue;
      short events = 0;
      if (is_held(c)) {
        // Neither read nor answered while the board waits; a hang-up still shows.
      } else {
        c.held_until.reset();
        if (c.dialogue.step != LogonStep::kHangUp) events |= POLLIN;
        if (!c.output.empty()) events |= POLLOUT;
      }
      fds.push_back({c.fd, events, 0});
      polled.push_back(&c);
    }
    if (poll(fds.data(), fds.size(), poll_timeout(b)) < 0 && errno != EINTR) {
      std::perror("yarnloom-board: poll");
      break;
    }
    if (fds[0].revents & POLLIN) {
      char drain[64];
      while (read(signal_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    reap_doors(b);
    if (fds[1].revents & POLLIN) accept_callers(b, listener);
    for (std::size_t i = 0; i < polled.size(); ++i) {
      Caller& c = *polled[i];
      short revents = fds[i + 2].revents;
      if (revents & POLLOUT) write_pending(c);
      if (revents & (POLLHUP | POLLERR) && !(revents & POLLIN)) {
        c.dialogue.step = LogonStep::kHangUp;  // gone: nothing of theirs is left to read
        c.output.clear();
      } else if (revents & POLLIN) {
        read_caller(b, c);
      }
    }
    hang_up_finished(b);
  }
  close(listener);
  stop_doors(b);
  std::printf("the board is closed\n");
  return 0;
}
