// The board's sysop socket: a Unix socket in the board directory (SERVE.SCK, mode 0600) on
// which a running `serve` answers the sysop's own account only (the peer's uid must be
// serve's). A client sends one line and serve answers with "ok" or "refused" on a line, then
// a text: "nodes" gets the node list; "spy N" gets node N's console pty master with its "ok",
// or a refusal saying why not. The spy keeps the connection open while attached; closing it
// detaches.
#pragma once

#include <poll.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yarnloom_board {

inline constexpr const char* kConsoleSocketName = "SERVE.SCK";
// The same for the one node of a `dropfile` call, in that node's directory.
inline constexpr const char* kNodeConsoleSocketName = "CONSOLE.SCK";

struct ConsoleRequest {
  enum class Kind { kNodes, kSpy };
  Kind kind = Kind::kNodes;
  int node = 0;
};

// One request line, without its line end; nothing when it is not one.
std::optional<ConsoleRequest> parse_console_request(std::string_view line);

std::filesystem::path console_socket_path(const std::filesystem::path& board);
std::filesystem::path node_console_socket_path(const std::filesystem::path& board, int node);

// serve's side.
struct ConsoleSocket {
  int listener = -1;
  std::filesystem::path path;
  struct Pending {
    int fd = -1;
    std::string line;
  };
  std::vector<Pending> pending;  // connections whose request line has not come yet
};

// Listens on the board's socket, taking over one left by a serve that is gone. Gives "" or
// what went wrong (another serve answering on it among them).
std::string open_console_socket(ConsoleSocket& socket, const std::filesystem::path& board);
// The same on the socket at `path`; `in_use` is what to say when something answers there.
std::string open_console_socket_at(ConsoleSocket& socket, const std::filesystem::path& path,
                                   std::string_view in_use);

void close_console_socket(ConsoleSocket& socket);

// The listener and the pending connections, to poll for input.
void add_console_socket_fds(const ConsoleSocket& socket, std::vector<pollfd>& fds);

struct ReadyRequest {
  int fd = -1;  // the connection: the caller of take_console_requests answers and owns it
  ConsoleRequest request;
};

// Accepts and reads what poll found ready (fds as polled); answers and closes connections
// from another account or with a bad request. Gives the requests now complete.
std::vector<ReadyRequest> take_console_requests(ConsoleSocket& socket,
                                                const std::vector<pollfd>& fds);

// Sends "ok" and text (and, when console_fd >= 0, that descriptor with it). False when it did
// not go.
bool send_console_answer(int fd, std::string_view text, int console_fd = -1);

// Sends "refused" and why.
void send_console_refusal(int fd, std::string_view why);

// The client's side: connects to the board's socket. Gives the connection, or -1 with
// errno set (ENOENT or ECONNREFUSED when no serve is running).
int connect_console_socket(const std::filesystem::path& board);
int connect_console_socket_at(const std::filesystem::path& path);

struct ConsoleAnswer {
  bool ok = false;
  std::string text;     // the node list, or why serve refused
  int console_fd = -1;  // the console that came with an "ok", or -1
};

// Sends the request line and reads serve's answer: to the end of the connection unless a
// descriptor comes. An answer cut short or not in serve's form is a refusal saying so.
ConsoleAnswer ask_console(int fd, std::string_view request);

}  // namespace yarnloom_board
