#include "tools/board/web_bridge.h"

#include <libwebsockets.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "tools/board/answer_wait.h"
#include "tools/board/listen_address.h"

namespace yarnloom_board {

namespace {

// Past this much held for one side, the other side is no longer read until it drains.
constexpr std::size_t kMostHeld = 64 * 1024;
// What one websocket frame or one read of the board's end carries at most.
constexpr std::size_t kChunk = 16 * 1024;
// How long this thread waits awake for the door's answer to a caller's key (its echo, due
// in a fraction of a millisecond) before it leaves the answer to the event loop: sleeping
// there and being woken would add 40 to 60 us to the echo. While it waits the other
// websockets wait too, so the bound is short.
constexpr std::chrono::microseconds kAnswerWait{500};
// An idle websocket is pinged after 20 s; one that answers nothing for 50 s is a lost
// connection, and the door sees its carrier drop.
const lws_retry_bo_t kIdlePolicy = {
    nullptr, 0, 0, /* secs_since_valid_ping */ 20, /* secs_since_valid_hangup */ 50, 0};

constexpr const char* kLineProtocol = "yarnloom-line";
constexpr const char* kBoardEndProtocol = "yarnloom-board-end";
constexpr const char* kListenerProtocol = "yarnloom-listener";

// One browser caller: the websocket and this side's end of the pair serve reads.
struct Session {
  lws* socket = nullptr;     // the websocket, until it closes
  lws* board_end = nullptr;  // the pair's end, until it closes; never set when echoing
  std::string to_board;      // typed by the caller, not yet written to the pair
  std::string to_caller;     // from the door or the board, not yet sent on the websocket
  bool board_gone = false;   // serve or the door has hung up: close once to_caller is sent
  bool socket_paused = false;
  bool board_paused = false;
};

}  // namespace

struct WebBridge::State {
  WebBridgeOptions options;
  WebPageFiles files;
  std::string page_origin;
  std::string xterm_origin;
  lws_http_mount xterm_mount{};
  lws_http_mount page_mount{};
  lws_context* context = nullptr;
  lws_vhost* vhost = nullptr;
  BridgeInbox* inbox = nullptr;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread thread;
};

namespace {

WebBridge::State& state_of(lws* wsi) {
  return *static_cast<WebBridge::State*>(lws_context_user(lws_get_context(wsi)));
}

void emit_log(int, const char* line) {
  std::fprintf(stderr, "yarnloom-board: web: %s", line);
}

void forget_board_end(Session& s) {
  s.board_end = nullptr;
  s.board_gone = true;
  if (s.socket != nullptr) lws_callback_on_writable(s.socket);
}

// Reads what the door has sent and asks for the websocket's turn to send it on; false when
// serve or the door has hung up.
bool read_from_board(Session& s, lws* board_end) {
  char buffer[kChunk];
  ssize_t n = read(lws_get_socket_fd(board_end), buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n <= 0) return false;
  if (s.socket == nullptr) return true;  // nobody left to show it to
  s.to_caller.append(buffer, static_cast<std::size_t>(n));
  lws_callback_on_writable(s.socket);
  if (s.to_caller.size() > kMostHeld && !s.board_paused) {
    s.board_paused = true;
    lws_rx_flow_control(board_end, 0);
  }
  return true;
}

// Writes what the pair takes now of the caller's bytes; false when it is broken.
bool write_to_board(Session& s, int fd) {
  while (!s.to_board.empty()) {
    ssize_t n = write(fd, s.to_board.data(), s.to_board.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;
    s.to_board.erase(0, static_cast<std::size_t>(n));
  }
  return true;
}

// The websocket's own end: a new caller gets a socket pair to serve, and each side's bytes
// are queued for the other.
int on_line(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  if (user == nullptr) return 0;  // the protocol's own events, not a connection's
  Session*& session = *static_cast<Session**>(user);
  WebBridge::State& state = state_of(wsi);
  switch (reason) {
    case LWS_CALLBACK_ESTABLISHED: {
      session = new Session;
      session->socket = wsi;
      if (state.options.echo) return 0;
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        std::fprintf(stderr, "yarnloom-board: web: socketpair: %s\n", std::strerror(errno));
        return -1;
      }
      lws_adopt_desc_t adopt{};
      adopt.vh = state.vhost;
      adopt.type = LWS_ADOPT_RAW_FILE_DESC;
      adopt.fd.filefd = ends[0];
      adopt.vh_prot_name = kBoardEndProtocol;
      adopt.opaque = session;
      session->board_end = lws_adopt_descriptor_vhost_via_info(&adopt);
      if (session->board_end == nullptr) {  // lws has closed ends[0]
        close(ends[1]);
        return -1;
      }
      BridgedCaller caller;
      caller.fd = ends[1];
      caller.address = peer_address(lws_get_socket_fd(wsi));
      caller.utf8 = true;  // xterm.js takes UTF-8, so CP437's lines and shades show
      state.inbox->post(std::move(caller));
      return 0;
    }
    case LWS_CALLBACK_RECEIVE: {
      if (session == nullptr) return -1;
      std::string& queue = state.options.echo ? session->to_caller : session->to_board;
      queue.append(static_cast<const char*>(in), len);
      if (state.options.echo) {
        lws_callback_on_writable(wsi);
      } else if (session->board_end != nullptr) {
        // Written at once, a key reaches the door without waiting for another turn of the
        // loop; what the pair does not take now waits for it to be writable.
        int board_fd = lws_get_socket_fd(session->board_end);
        if (!write_to_board(*session, board_fd) || !session->to_board.empty()) {
          lws_callback_on_writable(session->board_end);
        } else if (session->to_caller.empty() && !session->board_paused &&
                   wait_awake_for_input(board_fd, kAnswerWait)) {
          // A hang-up found here shows again on the pair's next turn, which closes it.
          read_from_board(*session, session->board_end);
        }
      }
      if (queue.size() > kMostHeld && !session->socket_paused) {
        session->socket_paused = true;
        lws_rx_flow_control(wsi, 0);
      }
      return 0;
    }
    case LWS_CALLBACK_SERVER_WRITEABLE: {
      if (session == nullptr) return -1;
      if (!session->to_caller.empty()) {
        std::size_t n = std::min(session->to_caller.size(), kChunk);
        std::vector<unsigned char> frame(LWS_PRE + n);
        std::memcpy(frame.data() + LWS_PRE, session->to_caller.data(), n);
        if (lws_write(wsi, frame.data() + LWS_PRE, n, LWS_WRITE_BINARY) < static_cast<int>(n)) {
          return -1;
        }
        session->to_caller.erase(0, n);
        if (session->board_paused && session->to_caller.size() < kMostHeld / 2) {
          session->board_paused = false;
          if (session->board_end != nullptr) lws_rx_flow_control(session->board_end, 1);
        }
        if (state.options.echo && session->socket_paused &&
            session->to_caller.size() < kMostHeld / 2) {
          session->socket_paused = false;
          lws_rx_flow_control(wsi, 1);
        }
      }
      if (!session->to_caller.empty()) {
        lws_callback_on_writable(wsi);
      } else if (session->board_gone) {
        lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
        return -1;
      }
      return 0;
    }
    case LWS_CALLBACK_CLOSED:
      if (session == nullptr) return 0;
      session->socket = nullptr;
      if (session->board_end != nullptr) {
        // What the caller typed last still goes to the door; then the pair closes.
        lws_callback_on_writable(session->board_end);
      } else {
        delete session;
      }
      session = nullptr;
      return 0;
    default:
      return 0;
  }
}

// This side's end of the pair serve holds: the door's bytes to send, the caller's to write.
int on_board_end(lws* wsi, lws_callback_reasons reason, void*, void*, std::size_t) {
  auto* session = static_cast<Session*>(lws_get_opaque_user_data(wsi));
  if (session == nullptr) return 0;
  int fd = lws_get_socket_fd(wsi);
  switch (reason) {
    case LWS_CALLBACK_RAW_RX_FILE:
      return read_from_board(*session, wsi) ? 0 : -1;
    case LWS_CALLBACK_RAW_WRITEABLE_FILE: {
      if (!write_to_board(*session, fd)) return -1;
      if (session->socket_paused && session->to_board.size() < kMostHeld / 2 &&
          session->socket != nullptr) {
        session->socket_paused = false;
        lws_rx_flow_control(session->socket, 1);
      }
      if (!session->to_board.empty()) {
        lws_callback_on_writable(wsi);
        return 0;
      }
      // The caller has gone: closing this end is the carrier lost, for the door.
      return session->socket == nullptr ? -1 : 0;
    }
    case LWS_CALLBACK_RAW_CLOSE_FILE:
      lws_set_opaque_user_data(wsi, nullptr);
      if (session->socket != nullptr) {
        forget_board_end(*session);
      } else {
        delete session;
      }
      return 0;
    default:
      return 0;
  }
}

// The listening socket, made as serve's telnet one is: each connection is handed to lws.
int on_listener(lws* wsi, lws_callback_reasons reason, void*, void*, std::size_t) {
  if (reason != LWS_CALLBACK_RAW_RX_FILE) return 0;
  WebBridge::State& state = state_of(wsi);
  while (true) {
    int fd = accept4(lws_get_socket_fd(wsi), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return 0;
    lws_adopt_socket_vhost(state.vhost, fd);  // closes fd itself when it cannot
  }
}

// xterm.js's licence and version notes have no extension lws knows: shown as text.
const lws_protocol_vhost_options kVersionNote = {nullptr, nullptr, "VERSION", "text/plain"};
const lws_protocol_vhost_options kAddonLicence = {&kVersionNote, nullptr, ".addon-fit",
                                                  "text/plain"};
const lws_protocol_vhost_options kTextFiles = {&kAddonLicence, nullptr, "LICENSE", "text/plain"};

const lws_protocols kProtocols[] = {
    {"http", lws_callback_http_dummy, 0, 0, 0, nullptr, 0},
    {kLineProtocol, on_line, sizeof(Session*), kChunk, 0, nullptr, kChunk},
    {kBoardEndProtocol, on_board_end, 0, 0, 0, nullptr, 0},
    {kListenerProtocol, on_listener, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

bool holds_page(const std::filesystem::path& page, const std::filesystem::path& xterm) {
  std::error_code error;
  return std::filesystem::is_regular_file(page / "index.html", error) &&
         std::filesystem::is_regular_file(xterm / "xterm.js", error);
}

}  // namespace

WebPageFiles find_web_page_files() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    std::filesystem::path share = program.parent_path().parent_path() / "share" / "yarnloom";
    if (holds_page(share / "web", share / "xterm")) return {share / "web", share / "xterm"};
  }
#ifdef YARNLOOM_SOURCE_DIR
  std::filesystem::path source = YARNLOOM_SOURCE_DIR;
  if (holds_page(source / "tools/board/web", source / "third_party/xterm")) {
    return {source / "tools/board/web", source / "third_party/xterm"};
  }
#endif
  return {};
}

std::string web_page_url(const std::string& bind, int port) {
  bool ipv6 = bind.find(':') != std::string::npos;
  return "http://" + (ipv6 ? "[" + bind + "]" : bind) + ":" + std::to_string(port) + "/";
}

WebBridge::WebBridge() : state_(std::make_unique<State>()) {}

WebBridge::~WebBridge() {
  stop();
}

int WebBridge::port() const {
  return state_->port;
}

std::string WebBridge::start(const WebBridgeOptions& options, const WebPageFiles& files,
                             BridgeInbox& inbox) {
  State& s = *state_;
  if (files.page.empty()) {
    return "the web page's files are not installed (share/yarnloom/web and "
           "share/yarnloom/xterm next to the program's bin/)";
  }
  std::string error;
  int listener = listen_on(options.bind, options.port, error);
  if (listener < 0) {
    return "cannot listen on " + options.bind + " port " + std::to_string(options.port) + ": " +
           error;
  }
  s.options = options;
  s.files = files;
  s.inbox = &inbox;
  s.port = listening_port(listener);
  s.page_origin = files.page.string();
  s.xterm_origin = files.xterm.string();

  s.xterm_mount.mountpoint = "/xterm";
  s.xterm_mount.mountpoint_len = 6;
  s.xterm_mount.origin = s.xterm_origin.c_str();
  s.xterm_mount.origin_protocol = LWSMPRO_FILE;
  s.xterm_mount.extra_mimetypes = &kTextFiles;
  s.page_mount.mount_next = &s.xterm_mount;
  s.page_mount.mountpoint = "/";
  s.page_mount.mountpoint_len = 1;
  s.page_mount.origin = s.page_origin.c_str();
  s.page_mount.def = "index.html";
  s.page_mount.origin_protocol = LWSMPRO_FILE;

  lws_set_log_level(LLL_ERR | LLL_WARN, emit_log);
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN_SERVER;
  info.protocols = kProtocols;
  info.mounts = &s.page_mount;
  info.user = &s;
  info.gid = -1;
  info.uid = -1;
  info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
  info.retry_and_idle_policy = &kIdlePolicy;
  info.server_string = "yarnloom-board";
  s.context = lws_create_context(&info);
  if (s.context == nullptr) {
    close(listener);
    return "the web server cannot be started";
  }
  s.vhost = lws_create_vhost(s.context, &info);
  if (s.vhost == nullptr) close(listener);
  lws_sock_file_fd_type fd;
  fd.filefd = listener;
  if (s.vhost == nullptr || lws_adopt_descriptor_vhost(s.vhost, LWS_ADOPT_RAW_FILE_DESC, fd,
                                                       kListenerProtocol, nullptr) == nullptr) {
    lws_context_destroy(s.context);
    s.context = nullptr;
    return "the web server cannot take its listening socket";
  }
  s.thread = std::thread([&s] {
    while (!s.stopping.load()) {
      if (lws_service(s.context, 0) < 0) break;
    }
    lws_context_destroy(s.context);
  });
  return "";
}

void WebBridge::stop() {
  State& s = *state_;
  if (!s.thread.joinable()) return;
  s.stopping.store(true);
  lws_cancel_service(s.context);
  s.thread.join();
  s.context = nullptr;
}

}  // namespace yarnloom_board
