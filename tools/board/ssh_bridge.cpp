/*
 * Takes SSH connections and hands each caller to serve as one end of a local socket pair. The
 * listening thread gives every accepted connection a thread of its own, which runs run_call: the
 * key exchange, then a loop in which libssh calls the handlers here. They ask SshCallRules what to
 * grant; once the rules want the door, connect_to_serve posts the caller to the inbox and pump
 * copies bytes both ways. The connections' threads share the inbox, the pacing and the stop flag,
 * while an SshCall belongs to one thread. Once a connection has a thread, its session is freed
 * only after that thread is joined.
 */
#include "tools/board/ssh_bridge.h"

#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/time/clock.h"
#include "tools/board/logon_check.h"
#include "tools/board/ssh_rules.h"

namespace yarnloom_board {

// The connection's own thread writes only done here; whoever joins that thread then frees the
// session.
struct SshBridge::Connection {
  ssh_session session = nullptr;
  int fd = -1;  // the connection's socket, shut down to end a blocking libssh call on stop
  PeerAddress address;
  std::thread thread;
  std::atomic<bool> done{false};
};

namespace {

// Both methods end in answer_password, so a wrong password is counted and paced the same whichever
// one the client picks.
constexpr int kAuthMethods = SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE;
constexpr int kTurnMs = 200;  // how soon a connection sees the board stop
// Also the most that waits in for_serve, since pump reads again only when that is empty.
constexpr std::size_t kChunk = 4096;

// One SSH connection, from the key exchange until the caller or the board goes.
struct SshCall {
  SshCall(BridgeInbox& inbox, SharedLogonPacing& pacing, const SshBridgeSettings& settings,
          const std::atomic<bool>& stopping, ssh_session session, PeerAddress address)
      : inbox(inbox),
        pacing(pacing),
        settings(settings),
        stopping(stopping),
        session(session),
        address(std::move(address)),
        rules([dir = settings.dir](std::string_view name) { return find_logon_user(dir, name); }) {}

  BridgeInbox& inbox;
  SharedLogonPacing& pacing;
  // Settings and stop flag are the bridge's own members, which outlive the call because stop()
  // joins its thread.
  const SshBridgeSettings& settings;
  const std::atomic<bool>& stopping;
  ssh_session session;
  PeerAddress address;
  SshCallRules rules;
  // libssh keeps pointers to these two structs, not copies, so they are members and not locals of
  // the functions that fill them.
  ssh_server_callbacks_struct server_callbacks{};
  ssh_channel_callbacks_struct channel_callbacks{};
  // Null until on_session_channel makes one; run_call frees it at its end.
  ssh_channel channel = nullptr;
  std::string interactive_user;  // the name given with a keyboard-interactive request
  // Set inside a libssh callback and acted on by run_call's loop once that callback has returned.
  bool hang_up = false;
  int serve_fd = -1;        // our end of the pair to serve, once the caller is at the door
  bool serve_gone = false;  // serve has ended the call
  std::string for_serve;    // from the caller, not yet taken by serve
};

SshCall& call_of(void* userdata) {
  return *static_cast<SshCall*>(userdata);
}

// The board's wait after a failed logon, cut short when the board stops.
void wait_paced(const SshCall& call, std::int64_t wait_ms) {
  // Steps of 100 ms let a stop be seen soon: a wait of 5000 ms is some 50 steps. Zero or less
  // returns at once. Only this connection's thread is held.
  std::int64_t until = platform_monotonic_ms() + wait_ms;
  while (!call.stopping && platform_monotonic_ms() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

SshAuthAnswer answer_password(SshCall& call, std::string_view user, std::string_view password) {
  // The rules decide what counts as a wrong answer, so their count is compared before and after:
  // going from 1 to 2 is a failure to note and pace, while an unchanged count brings no wait.
  int wrong_before = call.rules.wrong_answers();
  SshAuthAnswer answer = call.rules.offer_password(user, password);
  if (call.rules.wrong_answers() != wrong_before) {
    int failures = 0;
    std::int64_t wait_ms =
        call.pacing.note_failure(call.address.pacing_key, platform_monotonic_ms(), failures);
    std::printf("ssh: a failed logon from %s (failures from there: %d)", call.address.shown.c_str(),
                failures);
    // Whole seconds, rounded down: 2500 ms is shown as 2 s.
    if (wait_ms > 0)
      std::printf("; its answer waits %lld s", static_cast<long long>(wait_ms / 1000));
    std::printf("\n");
    // Flushed now, or a buffered stdout could hold the line back for the whole wait.
    std::fflush(stdout);
    // Before the answer, as the telnet logon holds its next one.
    wait_paced(call, wait_ms);
  }
  if (call.rules.refused_sample_password()) {
    std::printf(
        "ssh: %s gave the sample password, which is refused: give them their own with "
        "yarnloom-board user passwd %s '%s'\n",
        call.rules.name().c_str(), call.settings.dir.c_str(), call.rules.name().c_str());
    std::fflush(stdout);
  }
  if (answer == SshAuthAnswer::kHangUp) call.hang_up = true;
  if (answer == SshAuthAnswer::kLoggedOn) {
    std::printf("ssh: %s logged on from %s\n", call.rules.name().c_str(),
                call.address.shown.c_str());
    std::fflush(stdout);
  }
  return answer;
}

// kDialogue passes SSH without a logon: connect_to_serve then sets no user or name, and the
// board's own logon is still to come.
bool lets_in(SshAuthAnswer answer) {
  return answer == SshAuthAnswer::kLoggedOn || answer == SshAuthAnswer::kDialogue;
}

// Null strings become empty ones, since a string_view must not be built from null. A paced wait
// happens inside this call, which is what delays the client's answer.
int on_password(ssh_session, const char* user, const char* password, void* userdata) {
  SshAuthAnswer answer =
      answer_password(call_of(userdata), user ? user : "", password ? password : "");
  return lets_in(answer) ? SSH_AUTH_SUCCESS : SSH_AUTH_DENIED;
}

// The terminal's type and size are not used; the rules hear only that a pty was asked for. As in
// the handlers below, 0 grants and anything else refuses.
int on_pty(ssh_session, ssh_channel, const char*, int, int, int, int, void* userdata) {
  return call_of(userdata).rules.channel_request(SshChannelRequest::kPty) ? 0 : -1;
}

int on_window_change(ssh_session, ssh_channel, int, int, int, int, void* userdata) {
  return call_of(userdata).rules.channel_request(SshChannelRequest::kWindowChange) ? 0 : -1;
}

int on_shell(ssh_session, ssh_channel, void* userdata) {
  return call_of(userdata).rules.channel_request(SshChannelRequest::kShell) ? 0 : 1;
}

// The command is neither passed on nor run here; the rules judge the kind of request alone.
int on_exec(ssh_session, ssh_channel, const char*, void* userdata) {
  return call_of(userdata).rules.channel_request(SshChannelRequest::kExec) ? 0 : 1;
}

int on_env(ssh_session, ssh_channel, const char*, const char*, void* userdata) {
  return call_of(userdata).rules.channel_request(SshChannelRequest::kEnv) ? 0 : 1;
}

int on_subsystem(ssh_session, ssh_channel, const char*, void* userdata) {
  return call_of(userdata).rules.channel_request(SshChannelRequest::kSubsystem) ? 0 : 1;
}

// A null return refuses the channel. The handlers are attached before the channel is returned, so
// that the requests following on it find them.
ssh_channel on_session_channel(ssh_session session, void* userdata) {
  SshCall& call = call_of(userdata);
  if (!call.rules.open_channel(SshChannelType::kSession)) return nullptr;
  call.channel = ssh_channel_new(session);
  if (call.channel == nullptr) return nullptr;
  // Records the struct's size, by which libssh tells which handlers it can hold, so it comes
  // before the struct is handed over.
  ssh_callbacks_init(&call.channel_callbacks);
  call.channel_callbacks.userdata = &call;
  call.channel_callbacks.channel_pty_request_function = on_pty;
  call.channel_callbacks.channel_pty_window_change_function = on_window_change;
  call.channel_callbacks.channel_shell_request_function = on_shell;
  call.channel_callbacks.channel_exec_request_function = on_exec;
  call.channel_callbacks.channel_env_request_function = on_env;
  call.channel_callbacks.channel_subsystem_request_function = on_subsystem;
  ssh_set_channel_callbacks(call.channel, &call.channel_callbacks);
  return call.channel;
}

// Keyboard-interactive, which the server callbacks do not cover; everything else the
// callbacks left (other channel types, forwarding, agents, X11) gets libssh's refusal.
int on_message(ssh_session session, ssh_message message, void* userdata) {
  SshCall& call = call_of(userdata);
  if (ssh_message_type(message) != SSH_REQUEST_AUTH ||
      ssh_message_subtype(message) != SSH_AUTH_METHOD_INTERACTIVE) {
    // 1 leaves the message to libssh's default handling; 0 says it was answered here.
    return 1;
  }
  // The method takes two messages: the first names the user and gets one prompt without echo, the
  // second brings the answer, which is matched with the name kept from the first.
  if (!ssh_message_auth_kbdint_is_response(message)) {
    const char* user = ssh_message_auth_user(message);
    call.interactive_user = user ? user : "";
    const char* prompts[] = {"Password: "};
    char echo[] = {0};
    ssh_message_auth_interactive_request(
        message, "", "Your password on the board (Enter alone for the board's own logon)", 1,
        prompts, echo);
    return 0;
  }
  SshAuthAnswer answer = SshAuthAnswer::kDenied;
  // One prompt was sent, so any other number of answers is denied without asking the rules and
  // does not count as a wrong password.
  if (ssh_userauth_kbdint_getnanswers(session) == 1) {
    const char* given = ssh_userauth_kbdint_getanswer(session, 0);
    answer = answer_password(call, call.interactive_user, given ? given : "");
  }
  if (lets_in(answer)) {
    ssh_message_auth_reply_success(message, 0);
  } else {
    // Set before the default reply, which tells the client the methods it may still try.
    ssh_message_auth_set_methods(message, kAuthMethods);
    ssh_message_reply_default(message);
  }
  return 0;
}

// The caller is at the door: serve gets the other end of a socket pair.
bool connect_to_serve(SshCall& call) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  // Both ends are non-blocking, so a slow reader on one side cannot hold the other side's thread
  // in a write.
  fcntl(pair[1], F_SETFL, fcntl(pair[1], F_GETFL) | O_NONBLOCK);
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  // run_call closes this end on its way out; the other goes away with the BridgedCaller.
  call.serve_fd = pair[0];
  BridgedCaller caller;
  caller.fd = pair[1];
  caller.address = call.address;
  // The terminals SSH clients run in take UTF-8 nearly everywhere today.
  caller.utf8 = true;
  if (call.rules.logged_in()) {
    caller.user = call.rules.user();
    caller.name = call.rules.name();
  }
  call.inbox.post(std::move(caller));
  return true;
}

// Moves what the caller typed to serve and what serve sends to the caller; false once either
// side has gone.
bool pump(SshCall& call, const pollfd& serve_poll) {
  // New input is read only when the last has been taken in full, so a slow door holds the caller
  // back. If 10 bytes came and serve took 6, the other 4 go on a later turn before anything more
  // is read.
  if (call.for_serve.empty()) {
    char buffer[kChunk];
    // At end of file this gives SSH_EOF, negative but not SSH_ERROR, so the turn goes on to the
    // check at the end.
    int n = ssh_channel_read_nonblocking(call.channel, buffer, sizeof buffer, 0);
    if (n == SSH_ERROR) return false;
    if (n > 0) call.for_serve.assign(buffer, static_cast<std::size_t>(n));
  }
  if (!call.for_serve.empty()) {
    // serve may have closed its end: MSG_NOSIGNAL makes that an error here and not a SIGPIPE,
    // which would by default end the whole process.
    ssize_t n = send(call.serve_fd, call.for_serve.data(), call.for_serve.size(),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      call.for_serve.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      call.serve_gone = true;
      return false;
    }
  }
  if (serve_poll.revents & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[kChunk];
    ssize_t n = recv(call.serve_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      if (ssh_channel_write(call.channel, buffer, static_cast<std::uint32_t>(n)) == SSH_ERROR)
        return false;
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      call.serve_gone = true;
      return false;
    }
  }
  // The caller closed the session: for the door, the carrier is lost.
  return !(ssh_channel_is_eof(call.channel) || ssh_channel_is_closed(call.channel)) ||
         !call.for_serve.empty();
}

void run_call(SshCall& call) {
  ssh_session session = call.session;
  // The option is read through a pointer to long. It bounds the key exchange, which blocks before
  // the loop and its deadline begin.
  long timeout = call.settings.logon_seconds;
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_set_auth_methods(session, kAuthMethods);
  ssh_callbacks_init(&call.server_callbacks);
  call.server_callbacks.userdata = &call;
  call.server_callbacks.auth_password_function = on_password;
  call.server_callbacks.channel_open_request_session_function = on_session_channel;
  ssh_set_server_callbacks(session, &call.server_callbacks);
  ssh_set_message_callback(session, on_message, &call);
  if (ssh_handle_key_exchange(session) != SSH_OK) return;

  ssh_event event = ssh_event_new();
  if (event == nullptr) return;
  ssh_event_add_session(event, session);
  // Counted from the end of the key exchange: 120 seconds gives 120000 ms to reach the door. Once
  // serve_fd is set the deadline is no longer looked at.
  std::int64_t deadline = platform_monotonic_ms() + 1000LL * call.settings.logon_seconds;
  while (!call.stopping && !call.hang_up) {
    // Before the door is reached the second entry is left out of the poll and its revents stay 0,
    // so pump can be given it in the very turn that opens the pair.
    pollfd fds[2] = {{ssh_get_fd(session), POLLIN, 0}, {call.serve_fd, 0, 0}};
    if (call.serve_fd >= 0) {
      fds[1].events = POLLIN;
      if (!call.for_serve.empty()) fds[1].events |= POLLOUT;
    }
    // The wait is here because the libssh event knows only the SSH socket; ssh_event_dopoll then
    // handles what came without waiting.
    poll(fds, call.serve_fd >= 0 ? 2 : 1, kTurnMs);
    if (ssh_event_dopoll(event, 0) == SSH_ERROR || !ssh_is_connected(session)) break;
    if (call.rules.door_wanted() && call.serve_fd < 0 && !connect_to_serve(call)) break;
    if (call.serve_fd < 0) {
      if (platform_monotonic_ms() >= deadline) break;  // as the telnet logon's limit
      continue;
    }
    if (!pump(call, fds[1])) break;
  }
  if (call.serve_fd >= 0) {
    shutdown(call.serve_fd, SHUT_RDWR);
    close(call.serve_fd);
  }
  if (call.channel != nullptr) {
    // Only when serve ended the call is the client told of a normal finish, with status 0 and end
    // of file, which must go before the close.
    if (call.serve_gone && ssh_channel_is_open(call.channel)) {
      ssh_channel_request_send_exit_status(call.channel, 0);
      ssh_channel_send_eof(call.channel);
    }
    ssh_channel_close(call.channel);
    ssh_channel_free(call.channel);
  }
  // The session lives on until join_finished, so it is taken out of the event before the event is
  // freed.
  ssh_event_remove_session(event, session);
  ssh_event_free(event);
}

}  // namespace

SshBridge::SshBridge(BridgeInbox& inbox, SharedLogonPacing& pacing)
    : inbox_(inbox), pacing_(pacing) {}

SshBridge::~SshBridge() {
  stop();
}

// After a failure, what was already made stays in the members for stop(), which the destructor
// also calls, to release.
bool SshBridge::start(const SshBridgeSettings& settings, std::string& error) {
  settings_ = settings;
  std::optional<SshHostKey> key = load_or_make_ssh_host_key(settings.dir, error);
  if (!key) return false;
  host_key_ = *key;
  ssh_init();
  ssh_bind bind = ssh_bind_new();
  if (bind == nullptr) {
    error = "libssh could not be started";
    return false;
  }
  bind_ = bind;
  // The board's own settings alone: no system-wide libssh server configuration.
  bool process_config = false;
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_PROCESS_CONFIG, &process_config);
  if (ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HOSTKEY, host_key_.path.c_str()) != SSH_OK) {
    error = std::string("cannot use the SSH host key: ") + ssh_get_error(bind);
    return false;
  }
  listener_ = listen_on(settings.bind, settings.port, error);
  if (listener_ < 0) return false;
  // Read back from the socket, since the port asked for may be 0.
  port_ = listening_port(listener_);
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "cannot make a pipe";
    return false;
  }
  thread_ = std::thread([this] { listen_loop(); });
  return true;
}

void SshBridge::stop() {
  if (thread_.joinable()) {
    // Set before the byte is written: the byte only wakes the poll, and the loop then looks at
    // this flag.
    stopping_ = true;
    [[maybe_unused]] ssize_t n = write(wake_[1], "x", 1);
    thread_.join();
  }
  // With the listening thread joined, no other thread uses connections_, which has no lock.
  join_finished(true);
  for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (bind_ != nullptr) ssh_bind_free(static_cast<ssh_bind>(bind_));
  bind_ = nullptr;
}

void SshBridge::listen_loop() {
  while (!stopping_) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // The limit of 1000 ms gets ended connections joined even when no new caller comes.
    if (poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    // Done before accepting, so that connections already ended do not count against the limit.
    join_finished(false);
    if (fds[0].revents & POLLIN) accept_one();
  }
}

void SshBridge::accept_one() {
  int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  PeerAddress address = peer_address(fd);
  if (connections_.size() >= static_cast<std::size_t>(kMostSshConnections)) {
    std::printf("ssh: a connection from %s was closed: %d are open already\n",
                address.shown.c_str(), kMostSshConnections);
    std::fflush(stdout);
    close(fd);
    return;
  }
  ssh_session session = ssh_new();
  if (session == nullptr) {
    close(fd);
    return;
  }
  // The session owns the socket from here on.
  if (ssh_bind_accept_fd(static_cast<ssh_bind>(bind_), session, fd) != SSH_OK) {
    std::printf("ssh: a connection from %s failed: %s\n", address.shown.c_str(),
                ssh_get_error(static_cast<ssh_bind>(bind_)));
    std::fflush(stdout);
    ssh_free(session);
    return;
  }
  auto connection = std::make_unique<Connection>();
  connection->session = session;
  connection->fd = fd;
  connection->address = address;
  // Stays valid while the list changes, as it refers to the object the unique_ptr holds, not to
  // the list's entry.
  Connection& c = *connection;
  connections_.push_back(std::move(connection));
  c.thread = std::thread([this, &c] { run_connection(c); });
}

void SshBridge::run_connection(Connection& connection) {
  SshCall call(inbox_, pacing_, settings_, stopping_, connection.session, connection.address);
  run_call(call);
  // Comes last: once this is seen, the connection may be joined and freed.
  connection.done = true;
}

// Threads whose connection has ended are joined: all of them, the open ones cut off first,
// when the board stops.
void SshBridge::join_finished(bool all) {
  for (auto it = connections_.begin(); it != connections_.end();) {
    Connection& c = **it;
    if (!all && !c.done) {
      ++it;
      continue;
    }
    // A libssh call waiting on the network returns once its socket is shut down.
    if (!c.done) shutdown(c.fd, SHUT_RDWR);
    if (c.thread.joinable()) c.thread.join();
    // Freed here, after the join, so that the socket shut down above was still this one's.
    ssh_disconnect(c.session);
    ssh_free(c.session);
    it = connections_.erase(it);
  }
}

}  // namespace yarnloom_board
