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

#include "platform/time/clock.h"
#include "tools/board/board_call.h"
#include "tools/board/board_files.h"
#include "tools/board/board_users.h"
#include "tools/board/bridge_inbox.h"
#include "tools/board/caller_connection.h"
#include "tools/board/console_socket.h"
#include "tools/board/door_exec.h"
#include "tools/board/listen_address.h"
#include "tools/board/logon_check.h"
#include "tools/board/logon_dialogue.h"
#include "tools/board/logon_pacing.h"
#include "tools/board/node_console.h"
#include "tools/board/node_files.h"
#include "tools/board/node_list.h"
#include "tools/board/node_table.h"
#include "tools/board/ssh_bridge.h"
#include "tools/board/web_bridge.h"

namespace yarnloom_board {

namespace {

using Clock = std::chrono::steady_clock;

// In each turn's poll: the signal pipe, the listener and the bridges' inbox, then the callers.
constexpr std::size_t kFirstCallerFd = 3;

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
  NodeConsole console;                          // the door's local console, while the door runs
  int spy = -1;                                 // the sysop's spy attached to that console, or -1
  bool bridged = false;                         // came through a bridge: plain bytes, no telnet
  bool utf8 = false;  // the caller's terminal takes UTF-8 whatever the board's setting
};

struct Board {
  std::filesystem::path dir;
  ServeOptions options;
  std::string name;
  std::string door;
  NodeTable nodes;
  std::list<Caller> callers;
  ConsoleSocket sysop;
  SharedLogonPacing pacing;  // with the SSH bridge
  BridgeInbox bridges;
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
  std::string no_console = open_node_console(c.console);
  if (!no_console.empty()) {
    std::fprintf(stderr, "yarnloom-board: node %d: %s; the door runs without a console\n", c.node,
                 no_console.c_str());
  }
  std::fflush(stdout);
  // The child writes errno here when the door cannot be run; a door that runs closes it.
  int exec_failure[2];
  if (pipe2(exec_failure, O_CLOEXEC) != 0) {
    std::perror("yarnloom-board: pipe");
    close_node_console(c.console);
    c.dialogue.step = LogonStep::kHangUp;
    return;
  }
  pid_t child = fork();
  if (child < 0) {
    std::perror("yarnloom-board: fork");
    close(exec_failure[0]);
    close(exec_failure[1]);
    close_node_console(c.console);
    c.dialogue.step = LogonStep::kHangUp;
    return;
  }
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int report = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);  // serve's log, should exec fail
    if (c.console.master >= 0) {
      if (!take_node_console(c.console)) _exit(126);
    } else {
      int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) _exit(126);
      setenv("LTL_HEADLESS", "1", 1);
    }
    // dup2 clears close-on-exec, so the door inherits this caller's socket and no other.
    if (c.fd == kDoorLineFd) {
      fcntl(c.fd, F_SETFD, 0);
    } else if (dup2(c.fd, kDoorLineFd) < 0) {
      _exit(126);
    }
    std::string line = "fd:" + std::to_string(kDoorLineFd);
    if (!c.bridged) line += ",telnet";
    if (b.options.utf8 || c.utf8) line += ",utf8";
    // A raw TCP client (one that never answered the telnet options) ends lines with LF.
    if (!c.bridged && !c.dialogue.telnet_seen) line += ",lf";
    setenv("LTL_COM1", line.c_str(), 1);
    std::filesystem::path door_dir = b.options.door_dir.empty() ? b.dir : b.options.door_dir;
    exec_door(b.door, door_dir, node_directory(b.dir, c.node), b.options.mode,
              report >= 0 ? report : STDERR_FILENO);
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
    close_node_console(c.console);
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

// Callers a bridge has connected: each takes a node as a telnet caller does, and one the
// bridge has logged on already goes straight to the door.
void admit_bridged_callers(Board& b) {
  for (BridgedCaller& bridged : b.bridges.take()) {
    std::optional<int> node = take_node(b.nodes);
    if (!node) {
      std::string busy = board_busy_text(b.name);
      [[maybe_unused]] ssize_t n = send(bridged.fd, busy.data(), busy.size(), MSG_NOSIGNAL);
      shutdown(bridged.fd, SHUT_RDWR);
      close(bridged.fd);
      std::printf("a caller from %s was told every node is busy\n", bridged.address.shown.c_str());
      std::fflush(stdout);
      continue;
    }
    Caller& c = b.callers.emplace_back();
    c.fd = bridged.fd;
    c.node = *node;
    c.address = bridged.address;
    c.bridged = true;
    c.utf8 = bridged.utf8;
    c.logon_deadline = Clock::now() + std::chrono::seconds(b.options.logon_seconds);
    if (bridged.user) {
      c.dialogue = logon_open(b.name, c.output, LogonFraming::kPlain);
      c.output.clear();  // logged on already: no greeting, no name prompt
      c.dialogue.user = bridged.user;
      c.dialogue.name = bridged.name;
      c.dialogue.step = LogonStep::kRunDoor;
      start_door(b, c);
    } else {
      c.dialogue = logon_open(b.name, c.output, LogonFraming::kPlain);
      write_pending(c);
    }
  }
}

// The door has ended: its console goes, and a spy on it is let go.
void detach_console(Caller& c) {
  if (c.spy >= 0) close(c.spy);
  c.spy = -1;
  close_node_console(c.console);
}

NodeActivity activity_of(const Caller& c) {
  if (c.door != 0) return NodeActivity::kInDoor;
  switch (c.dialogue.step) {
    case LogonStep::kName:
    case LogonStep::kPassword:
    case LogonStep::kRunDoor:
      return NodeActivity::kLoggingOn;
    case LogonStep::kBack:
      return NodeActivity::kBackFromDoor;
    case LogonStep::kHangUp:
      return NodeActivity::kHangingUp;
  }
  return NodeActivity::kHangingUp;
}

std::string node_list_of(const Board& b) {
  std::vector<NodeListEntry> nodes;
  for (int node = 1; node <= b.options.nodes; ++node) {
    NodeListEntry free;
    free.node = node;
    nodes.push_back(free);
  }
  for (const Caller& c : b.callers) {
    NodeListEntry& n = nodes[c.node - 1];
    n.activity = activity_of(c);
    // Only a caller who has logged on is named: a name given with a wrong password is not theirs.
    bool logged_on =
        n.activity == NodeActivity::kInDoor || n.activity == NodeActivity::kBackFromDoor;
    if (logged_on) n.name = c.dialogue.name;
    n.spied = c.spy >= 0;
  }
  return node_list_text(nodes);
}

// The text refusing a spy on `node`, or "" when its console can be given.
std::string spy_refusal(const Board& b, int node, const Caller* c) {
  std::string on = "node " + std::to_string(node);
  if (node > b.options.nodes) {
    return on + " is not one of this board's nodes (1 to " + std::to_string(b.options.nodes) +
           ")\n";
  }
  if (c == nullptr) return "no caller is on " + on + "\n";
  if (c->door == 0) return "the caller on " + on + " is not in the door\n";
  if (c->console.master < 0) return "the door on " + on + " runs without a console\n";
  // One spy at a time: two keyboards on one door would fight.
  if (c->spy >= 0) return on + " already has a spy attached\n";
  return "";
}

void answer_console_request(Board& b, const ReadyRequest& r) {
  if (r.request.kind == ConsoleRequest::Kind::kNodes) {
    send_console_answer(r.fd, node_list_of(b));
    close(r.fd);
    return;
  }
  Caller* c = nullptr;
  for (Caller& each : b.callers) {
    if (each.node == r.request.node) c = &each;
  }
  std::string refusal = spy_refusal(b, r.request.node, c);
  if (refusal.empty() && !send_console_answer(r.fd, "", c->console.master)) {
    refusal = "the console could not be passed\n";
  }
  if (!refusal.empty()) {
    send_console_refusal(r.fd, refusal);
    close(r.fd);
    return;
  }
  // serve stops reading the console while the spy does.
  c->spy = r.fd;
  redraw_node_console(c->door);
  std::printf("node %d: a spy is attached\n", c->node);
  std::fflush(stdout);
}

// The spy's connection has something: only its end (a detach) means anything.
void read_spy(Caller& c) {
  char drain[64];
  ssize_t n = recv(c.spy, drain, sizeof drain, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0) return;
  close(c.spy);
  c.spy = -1;
  reset_node_console_size(c.console);
  std::printf("node %d: the spy has detached\n", c.node);
  std::fflush(stdout);
}

// After a wrong name or password: logged, and the caller's next answer waits as long as
// the pacing of its address says.
void note_failure(Board& b, Caller& c) {
  int count = 0;
  std::int64_t wait_ms =
      b.pacing.note_failure(c.address.pacing_key, platform_monotonic_ms(), count);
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
    detach_console(c);
    if (WIFSIGNALED(status)) {
      std::printf("node %d: the door was ended by signal %d (%s)\n", c.node, WTERMSIG(status),
                  strsignal(WTERMSIG(status)));
    } else {
      std::printf("node %d: the door ended with exit code %d\n", c.node, WEXITSTATUS(status));
    }
    std::fflush(stdout);
    if (WIFSIGNALED(status) && caller_still_connected(c.fd) && !stop_requested) {
      // Offering it again would only loop on a door that keeps failing.
      c.output += "\r\nThe door stopped unexpectedly. Goodbye.\r\n";
      c.dialogue.step = LogonStep::kHangUp;
      write_pending(c);
    } else if (caller_still_connected(c.fd) && !stop_requested) {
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
    detach_console(c);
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
  // A supervisor stops serve with HUP, TERM or both: each is a clean stop, never a death that
  // leaves the doors and the sysop's socket behind.
  for (int number : {SIGCHLD, SIGHUP, SIGINT, SIGTERM}) sigaction(number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

void print_ssh_listening(const SshBridge& ssh, const std::string& bind) {
  const SshHostKey& key = ssh.host_key();
  if (key.made) std::printf("made the SSH host key %s\n", key.path.c_str());
  std::printf("serving SSH on %s port %d; host key fingerprint %s\n", bind.c_str(), ssh.port(),
              key.fingerprint.c_str());
  if (key.shared) {
    std::printf("warning: %s is readable by other accounts: chmod 600 it\n", key.path.c_str());
  }
}

}  // namespace

int serve_board(const std::filesystem::path& dir, const ServeOptions& options) {
  Board b;
  b.dir = std::filesystem::absolute(dir).lexically_normal();
  b.options = options;
  if (!b.bridges.is_open()) {
    std::perror("yarnloom-board: pipe");
    return 1;
  }
  if (!read_bytes(board_path(b.dir, kUsersName))) {
    return report_unreadable(board_path(b.dir, kUsersName));
  }
  std::string longest = node_directory(b.dir, options.first_node + options.nodes - 1).string();
  if (longest.size() > kLongestSystemDirectory) {
    std::fprintf(stderr,
                 "%s is longer than %zu characters, too long for the names the door builds in "
                 "it: serve a board in a shorter directory\n",
                 longest.c_str(), kLongestSystemDirectory);
    return 1;
  }
  b.name = board_name_of(b.dir);
  b.door = door_program(options.door);
  b.nodes = node_table(options.nodes, options.first_node);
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
  std::string no_socket = open_console_socket(b.sysop, b.dir);
  if (!no_socket.empty()) {
    close(listener);
    std::fprintf(stderr, "%s\n", no_socket.c_str());
    return 1;
  }
  WebBridge web;
  if (options.http_port >= 0) {
    WebBridgeOptions web_options{options.bind, options.http_port, options.http_echo};
    std::string no_web = web.start(web_options, find_web_page_files(), b.bridges);
    if (!no_web.empty()) {
      close(listener);
      close_console_socket(b.sysop);
      std::fprintf(stderr, "%s\n", no_web.c_str());
      return 1;
    }
  }
  SshBridge ssh(b.bridges, b.pacing);
  if (options.ssh_port >= 0) {
    SshBridgeSettings settings{b.dir, options.bind, options.ssh_port, options.logon_seconds};
    if (!ssh.start(settings, error)) {
      web.stop();
      close(listener);
      close_console_socket(b.sysop);
      std::fprintf(stderr, "cannot serve SSH on %s port %d: %s\n", options.bind.c_str(),
                   options.ssh_port, error.c_str());
      return 1;
    }
  }
  std::printf("serving %s on %s port %d, %d nodes\n", b.dir.c_str(), options.bind.c_str(),
              listening_port(listener), options.nodes);
  if (options.http_port >= 0) {
    std::printf("the web page on %s\n", web_page_url(options.bind, web.port()).c_str());
  }
  if (options.ssh_port >= 0) print_ssh_listening(ssh, options.bind);
  warn_about_users(b.dir);
  std::fflush(stdout);

  while (!stop_requested) {
    std::vector<pollfd> fds = {
        {signal_pipe[0], POLLIN, 0}, {listener, POLLIN, 0}, {b.bridges.wake_fd(), POLLIN, 0}};
    std::vector<Caller*> polled;
    // While the door runs, the caller's bytes are the door's; serve watches its console.
    std::vector<pollfd> console_fds;
    std::vector<Caller*> consoles;
    for (Caller& c : b.callers) {
      if (c.door != 0) {
        if (c.spy >= 0) {
          console_fds.push_back({c.spy, POLLIN, 0});
        } else if (c.console.master >= 0 && !c.console.hung_up) {
          console_fds.push_back({c.console.master, POLLIN, 0});
        } else {
          continue;
        }
        consoles.push_back(&c);
        continue;
      }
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
    std::size_t first_console = fds.size();
    fds.insert(fds.end(), console_fds.begin(), console_fds.end());
    std::size_t first_sysop = fds.size();
    add_console_socket_fds(b.sysop, fds);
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
    if (fds[2].revents & POLLIN) admit_bridged_callers(b);
    for (std::size_t i = 0; i < polled.size(); ++i) {
      Caller& c = *polled[i];
      short revents = fds[i + kFirstCallerFd].revents;
      if (revents & POLLOUT) write_pending(c);
      if (revents & (POLLHUP | POLLERR) && !(revents & POLLIN)) {
        c.dialogue.step = LogonStep::kHangUp;  // gone: nothing of theirs is left to read
        c.output.clear();
      } else if (revents & POLLIN) {
        read_caller(b, c);
      }
    }
    for (std::size_t i = 0; i < consoles.size(); ++i) {
      Caller& c = *consoles[i];
      const pollfd& p = fds[first_console + i];
      if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0 || c.door == 0) continue;
      if (p.fd == c.spy) {
        read_spy(c);
      } else {
        drain_node_console(c.console);
      }
    }
    std::vector<pollfd> sysop_fds(fds.begin() + first_sysop, fds.end());
    for (const ReadyRequest& r : take_console_requests(b.sysop, sysop_fds)) {
      answer_console_request(b, r);
    }
    hang_up_finished(b);
  }
  close(listener);
  ssh.stop();
  close_console_socket(b.sysop);
  stop_doors(b);
  web.stop();  // after the doors, which are ended as the telnet callers' are
  std::printf("the board is closed\n");
  return 0;
}

}  // namespace yarnloom_board
