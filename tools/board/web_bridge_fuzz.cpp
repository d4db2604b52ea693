// A browser's connection to the web bridge, over real TCP to one bridge started once. The
// first byte picks the mode. Raw: the rest goes out as it stands (any request, any frames).
// Framed: a valid upgrade, some bytes the door writes, then frames built and masked here from
// the rest (text, binary, fragments with pings between, pongs, long lengths), and a close or a
// hang-up. Either way: an HTTP answer of 2xx only ever carries the page's own files; every
// caller posted reaches EOF once the client has gone (the door sees its carrier drop) and no
// socket outlives its input. Framed, the door gets exactly the data frames' payloads in
// order, and the caller exactly the door's bytes as binary frames.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/board/bridge_inbox.h"
#include "tools/board/web_bridge.h"

namespace yarnloom_board {

namespace {

using Clock = std::chrono::steady_clock;

// Generous against a loaded machine: a normal input takes a few ms, and only a real hang
// reaches these.
constexpr auto kLongestWait = std::chrono::seconds(5);
constexpr int kAnswerPauseMs = 5;  // no more answers, for a raw client, after this

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "web_bridge_fuzz: %s\n", what);
    __builtin_trap();
  }
}

// Sockets only: each connection and each caller's pair is one, while the sanitizers' own
// helpers (a symbolizer's pipes) come and go as they please.
int open_sockets() {
  int n = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code unread;
    if (std::filesystem::read_symlink(entry.path(), unread).string().starts_with("socket:")) ++n;
  }
  return n;
}

struct Fixture {
  BridgeInbox inbox;
  WebBridge bridge;
  std::vector<std::string> page_files;  // every file the bridge may serve, whole
  int sockets = 0;                      // open once the bridge runs and waits
};

Fixture* fixture = nullptr;

void load_files(const std::filesystem::path& dir, std::vector<std::string>& into) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    into.push_back(text.str());
  }
}

int connect_client() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(fd >= 0, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(fixture->bridge.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  check(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "connect");
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// The bridge may close as soon as it reads something it refuses: what is not taken is lost.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads into `into` until EOF (true) or until `enough` says so; traps past the longest wait.
template <typename Enough>
bool read_until(int fd, std::string& into, Enough enough, const char* what) {
  auto deadline = Clock::now() + kLongestWait;
  while (!enough(into)) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, 5);
    check(Clock::now() < deadline, what);
    if (ready <= 0) continue;
    char buffer[16384];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return true;  // a reset counts as the end too
    into.append(buffer, static_cast<std::size_t>(n));
  }
  return false;
}

void read_to_end(int fd, std::string& into, const char* what) {
  read_until(
      fd, into, [](const std::string&) { return false; }, what);
}

// Sends all of `bytes` while taking what reaches the door: past what it holds, the bridge
// stops reading the client until the door drains.
void send_reading_door(int client, std::string_view bytes, int door, std::string& typed) {
  auto deadline = Clock::now() + kLongestWait;
  while (!bytes.empty()) {
    check(Clock::now() < deadline, "the bridge stopped taking the caller's frames");
    pollfd p[2] = {{client, POLLOUT, 0}, {door, POLLIN, 0}};
    if (poll(p, 2, 5) <= 0) continue;
    if (p[1].revents & POLLIN) {
      char buffer[16384];
      ssize_t n = read(door, buffer, sizeof buffer);
      if (n > 0) typed.append(buffer, static_cast<std::size_t>(n));
    }
    if (p[0].revents & (POLLERR | POLLHUP)) return;
    if (p[0].revents & POLLOUT) {
      ssize_t n = send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
}

// Once the client has gone: every caller posted sees EOF on its end, then is closed.
std::vector<std::string> drain_posted_callers() {
  std::vector<std::string> seen;
  for (BridgedCaller& caller : fixture->inbox.take()) {
    check(caller.fd >= 0, "a caller posted without a descriptor");
    std::string bytes;
    read_to_end(caller.fd, bytes, "the door's end never saw the caller hang up");
    close(caller.fd);
    seen.push_back(std::move(bytes));
  }
  return seen;
}

void list_descriptors() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code unread;
    std::fprintf(stderr, "  %s -> %s\n", entry.path().filename().c_str(),
                 std::filesystem::read_symlink(entry.path(), unread).c_str());
  }
}

void check_descriptors_back() {
  auto deadline = Clock::now() + kLongestWait;
  while (open_sockets() > fixture->sockets) {
    if (Clock::now() >= deadline) list_descriptors();
    check(Clock::now() < deadline, "a socket outlived its input");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

struct ServerFrame {
  int opcode = 0;
  std::string payload;
};

// The whole frames at the front of `wire`, taken off it; a server's are never masked.
std::vector<ServerFrame> take_server_frames(std::string& wire) {
  std::vector<ServerFrame> frames;
  while (wire.size() >= 2) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(wire[i] & 0xff); };
    check((byte(1) & 0x80) == 0, "the bridge masked a frame");
    std::size_t head = 2;
    std::uint64_t length = byte(1) & 0x7f;
    if (length == 126) {
      if (wire.size() < 4) break;
      length = byte(2) << 8 | byte(3);
      head = 4;
    } else if (length == 127) {
      if (wire.size() < 10) break;
      length = 0;
      for (int i = 2; i < 10; ++i) length = length << 8 | byte(i);
      head = 10;
    }
    if (wire.size() - head < length) break;
    frames.push_back({static_cast<int>(byte(0) & 0x0f), wire.substr(head, length)});
    wire.erase(0, head + length);
  }
  return frames;
}

// libwebsockets is not built for coverage: what it answered is told to the fuzzer as
// coverage of its own, so that inputs reaching another of its answers are kept.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t answers_seen[256];

void note_answer(unsigned what) {
  answers_seen[what % sizeof answers_seen] = 1;
}

// What the bridge sent on a websocket after the door's bytes: pongs, at most one close, then
// nothing more. `pings` holds what the client's pings carried, when known.
void check_frames_after(std::vector<ServerFrame> frames, const std::vector<std::string>* pings) {
  bool closed = false;
  for (const ServerFrame& f : frames) {
    check(!closed, "the bridge sent a frame after its close");
    note_answer(0x80 + f.opcode);
    if (f.opcode == 0x8) {
      closed = true;
      if (f.payload.size() >= 2) {
        note_answer(0x90 + ((f.payload[0] & 0xff) << 8 | (f.payload[1] & 0xff)) % 0x70);
      }
    } else if (f.opcode == 0xa && pings != nullptr) {
      bool asked = false;
      for (const std::string& ping : *pings) asked = asked || ping == f.payload;
      check(asked, "a pong carried what no ping did");
    } else if (pings != nullptr) {
      check(f.opcode == 0xa, "the bridge sent the caller a frame the door did not write");
    }
  }
}

bool page_holds(std::string_view body, bool anywhere) {
  for (const std::string& file : fixture->page_files) {
    std::string_view whole = file;
    if (anywhere ? whole.find(body) != std::string_view::npos : whole.starts_with(body)) {
      return true;
    }
  }
  return false;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Each answer in turn: a 2xx body is the start of one of the page's files (a range: a piece
// of one), cut where the connection ended. Stops at a 101: frames follow.
std::optional<std::string> check_http_answers(std::string_view answers) {
  for (unsigned count = 0; answers.starts_with("HTTP/1."); ++count) {
    std::size_t end = answers.find("\r\n\r\n");
    if (end == std::string_view::npos) return std::nullopt;  // cut inside the headers
    std::string head = lower(answers.substr(0, end + 2));
    answers.remove_prefix(end + 4);
    int status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
    note_answer(std::min(count, 7u) * 32 + status % 32);
    if (status == 101) return std::string(answers);
    std::size_t length = answers.size();
    std::size_t at = head.find("\r\ncontent-length:");
    if (at != std::string::npos) length = std::strtoull(head.c_str() + at + 17, nullptr, 10);
    // A HEAD's answer says the length of a body it does not send.
    if (answers.starts_with("HTTP/1.")) length = 0;
    std::string_view body = answers.substr(0, std::min(length, answers.size()));
    bool coded = head.find("\r\ncontent-encoding:") != std::string::npos ||
                 head.find("\r\ntransfer-encoding:") != std::string::npos ||
                 head.find("multipart/byteranges") != std::string::npos;
    if (status >= 200 && status < 300 && !coded) {
      check(page_holds(body, status == 206), "an answer carried something not of the page");
    }
    answers.remove_prefix(body.size());
  }
  return std::nullopt;
}

void run_raw(std::string_view bytes) {
  int client = connect_client();
  send_all(client, bytes);
  // A file's body follows its headers a turn of the bridge's loop later, and the bridge
  // drops a connection whose client has hung up: hang up only once the answers pause.
  std::string answers;
  while (true) {
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, kAnswerPauseMs) <= 0) break;
    char buffer[16384];
    ssize_t n = read(client, buffer, sizeof buffer);
    if (n <= 0) break;
    answers.append(buffer, static_cast<std::size_t>(n));
  }
  shutdown(client, SHUT_WR);
  read_to_end(client, answers, "the bridge kept a connection its client had left");
  close(client);
  std::optional<std::string> frames = check_http_answers(answers);
  if (frames) check_frames_after(take_server_frames(*frames), nullptr);
  std::vector<std::string> posted = drain_posted_callers();
  check(posted.size() <= (frames ? 1u : 0u), "a caller posted without its upgrade answered");
  for (const std::string& typed : posted) {
    check(typed.size() <= bytes.size(), "the door got more than the client sent");
    note_answer(0xf0 + std::min<std::size_t>(typed.size() / 16, 15));
  }
}

struct FrameMaker {
  std::string wire;      // what the client sends
  std::string expected;  // what the door must get
  std::vector<std::string> pings;
  std::uint32_t mask_seed = 0x9e3779b9;

  void frame(int opcode, bool fin, std::string_view payload) {
    if (opcode == 0x9) pings.emplace_back(payload);
    wire += static_cast<char>((fin ? 0x80 : 0) | opcode);
    std::size_t n = payload.size();
    if (n < 126) {
      wire += static_cast<char>(0x80 | n);
    } else if (n < 65536) {
      wire += static_cast<char>(0x80 | 126);
      wire += static_cast<char>(n >> 8);
      wire += static_cast<char>(n & 0xff);
    } else {
      wire += static_cast<char>(0x80 | 127);
      for (int shift = 56; shift >= 0; shift -= 8) wire += static_cast<char>(n >> shift & 0xff);
    }
    mask_seed = mask_seed * 1664525 + 1013904223;
    char mask[4];
    for (int i = 0; i < 4; ++i) mask[i] = static_cast<char>(mask_seed >> (8 * i));
    wire.append(mask, 4);
    for (std::size_t i = 0; i < n; ++i) wire += static_cast<char>(payload[i] ^ mask[i % 4]);
  }

  void message(int opcode, std::string_view payload, int pieces, bool ping_between) {
    expected.append(payload);
    std::size_t step = payload.size() / pieces + 1;
    for (int i = 0; i < pieces; ++i) {
      bool last = i == pieces - 1;
      std::string_view piece = last ? payload : payload.substr(0, std::min(step, payload.size()));
      payload.remove_prefix(piece.size());
      frame(i == 0 ? opcode : 0x0, last, piece);
      if (ping_between && !last) frame(0x9, true, piece.substr(0, 125));
    }
  }
};

// Frames from the input, each: a kind byte, a length byte, then up to that many bytes.
FrameMaker make_frames(std::string_view in) {
  FrameMaker m;
  int longest_left = 2;  // each is 70 kB: enough to fill what the bridge holds
  while (in.size() >= 2) {
    auto kind = static_cast<unsigned char>(in[0]);
    std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(in[1]), in.size() - 2);
    std::string payload(in.substr(2, n));
    in.remove_prefix(2 + n);
    int pieces = (kind >> 3) % 4 + 2;
    switch (kind % 8) {
      case 0:
        m.message(0x1, payload, 1, false);
        break;
      case 1:
        m.message(0x2, payload, 1, false);
        break;
      case 2:
        m.message(0x1, payload, pieces, (kind & 0x80) != 0);
        break;
      case 3:
        m.message(0x2, payload, pieces, (kind & 0x80) != 0);
        break;
      case 4:
        m.frame(0x9, true, std::string_view(payload).substr(0, 125));
        break;
      case 5:
        m.frame(0xa, true, std::string_view(payload).substr(0, 125));
        break;
      case 6: {  // a 16-bit length
        std::string longer;
        while (longer.size() < 126 + n * 40) longer += payload.empty() ? "x" : payload;
        m.message(0x2, longer, (kind & 0x80) ? pieces : 1, false);
        break;
      }
      default: {  // a 64-bit length, past what the bridge holds before it stops reading
        if (longest_left-- <= 0) break;
        std::string longest;
        while (longest.size() < 70000) longest += payload.empty() ? "y" : payload;
        m.message(0x2, longest, 1, false);
        break;
      }
    }
  }
  return m;
}

constexpr std::string_view kUpgrade =
    "GET /line HTTP/1.1\r\n"
    "Host: 127.0.0.1\r\n"
    "Upgrade: websocket\r\n"
    "Connection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Protocol: yarnloom-line\r\n"
    "Sec-WebSocket-Version: 13\r\n"
    "\r\n";

void run_framed(bool close_at_end, std::string_view in) {
  std::size_t door_length =
      in.empty() ? 0 : std::min<std::size_t>(static_cast<unsigned char>(in[0]), in.size() - 1);
  std::string_view door_bytes = in.substr(in.empty() ? 0 : 1, door_length);
  in.remove_prefix(in.empty() ? 0 : 1 + door_length);

  int client = connect_client();
  send_all(client, kUpgrade);
  std::string wire;
  bool ended = read_until(
      client, wire, [](const std::string& w) { return w.find("\r\n\r\n") != std::string::npos; },
      "no answer to the upgrade");
  check(!ended && wire.starts_with("HTTP/1.1 101"), "a valid upgrade was refused");
  wire.erase(0, wire.find("\r\n\r\n") + 4);

  auto deadline = Clock::now() + kLongestWait;
  std::vector<BridgedCaller> posted;
  while (posted.empty()) {
    check(Clock::now() < deadline, "an upgraded caller never reached the inbox");
    pollfd p{fixture->inbox.wake_fd(), POLLIN, 0};
    poll(&p, 1, 5);
    posted = fixture->inbox.take();
  }
  check(posted.size() == 1, "one websocket, more than one caller");
  int door = posted[0].fd;
  check(door >= 0, "a caller posted without a descriptor");

  if (!door_bytes.empty()) {
    check(write(door, door_bytes.data(), door_bytes.size()) ==
              static_cast<ssize_t>(door_bytes.size()),
          "the door's end took less than a small write");
    std::string shown;
    read_until(
        client, wire,
        [&](std::string& w) {
          for (ServerFrame& f : take_server_frames(w)) {
            check(f.opcode == 0x2 || f.opcode == 0x0,
                  "the door's bytes came in a frame not binary");
            shown += f.payload;
          }
          return shown.size() >= door_bytes.size();
        },
        "the door's bytes never reached the caller");
    check(shown == door_bytes, "the caller got other bytes than the door wrote");
  }

  FrameMaker frames = make_frames(in);
  if (close_at_end) frames.frame(0x8, true, std::string_view("\x03\xe8", 2));
  std::string typed;
  send_reading_door(client, frames.wire, door, typed);
  if (!close_at_end) shutdown(client, SHUT_WR);
  read_to_end(door, typed, "the door's end never saw the caller hang up");
  close(door);
  check(typed == frames.expected, "the door got other bytes than the data frames carried");
  std::string rest;
  read_to_end(client, rest, "the bridge kept a websocket whose door had gone");
  wire += rest;
  check_frames_after(take_server_frames(wire), &frames.pings);
  close(client);
  check(fixture->inbox.take().empty(), "one websocket, more than one caller");
}

}  // namespace

}  // namespace yarnloom_board

using namespace yarnloom_board;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fixture = new Fixture;
  WebPageFiles files = find_web_page_files();
  if (files.page.empty()) {
    std::fprintf(stderr, "web_bridge_fuzz: the page's files are not in the source tree\n");
    std::abort();
  }
  load_files(files.page, fixture->page_files);
  load_files(files.xterm, fixture->page_files);
  std::string refused = fixture->bridge.start({"127.0.0.1", 0, false}, files, fixture->inbox);
  if (!refused.empty()) {
    std::fprintf(stderr, "web_bridge_fuzz: %s\n", refused.c_str());
    std::abort();
  }
  // Let the bridge's thread make what it keeps before the count that every input returns to.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  fixture->sockets = open_sockets();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    run_framed((data[0] & 2) != 0, in);
  } else {
    run_raw(in);
  }
  check_descriptors_back();
  return 0;
}
