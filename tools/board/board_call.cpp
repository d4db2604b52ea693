/*
 * Stages one call on a board directory. run_call looks the user up, has call_block build the
 * system block and writes it; then, unless only the file is wanted, it forks and starts the
 * program door_program chose. The file must be complete before the fork, since the door runs on
 * it. A caller's socket is opened in the parent, inherited by the child and named to it in
 * LTL_COM1.
 */
#include "tools/board/board_call.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "tools/board/board_files.h"
#include "tools/board/door_exec.h"

namespace yarnloom_board {

namespace {

std::string first_word(std::string_view name) {
  // Without a blank, find gives npos and substr returns the whole name.
  std::size_t blank = name.find(' ');
  return std::string(name.substr(0, blank));
}

std::string hh_mm(std::uint16_t minutes) {
  char text[8];
  // The hour wraps at 24: 1445 minutes gives "00:05".
  std::snprintf(text, sizeof text, "%02u:%02u", (minutes / 60) % 24, minutes % 60);
  return text;
}

std::uint16_t minutes_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<std::uint16_t>(local.tm_hour * 60 + local.tm_min);
}

bool executable(const std::filesystem::path& p) {
  return !p.empty() && access(p.c_str(), X_OK) == 0;
}

}  // namespace

PcboardSysBlock call_block(const UserRecord& user, std::uint16_t number,
                           const CallOptions& options) {
  PcboardSysBlock b;
  // Blanks first, so that a field not set below holds spaces instead of indeterminate bytes.
  std::memset(&b, ' ', sizeof b);
  set_flag(b.display, true);
  set_flag(b.printer, false);
  set_flag(b.page_bell, false);
  set_flag(b.caller_alarm, true);
  b.sysop_request = ' ';
  set_flag(b.error_correcting, false);
  b.graphics = options.graphics;
  bool local = options.speed == "Local";
  b.port_speed.set(local ? "19200" : "38400");
  b.connect_speed.set(options.speed);
  b.record_number.set(number);
  if (!options.record_field.empty()) {
    // Replaces the number set above; a refused value such as "70000" leaves the user's own number
    // in place.
    if (auto bytes = record_field_bytes(options.record_field)) {
      std::memcpy(b.record_number.bytes, bytes->data(), 2);
    }
  }
  std::string name(user.name.trimmed().view());
  b.first_name.set(first_word(name));
  // Read once, so both logon fields show the same minute even if the clock moves on in between.
  std::uint16_t logon = options.logon_minutes.value_or(minutes_now());
  b.logon_minutes.set(logon);
  b.time_adjustment.set_int16(0);
  b.logon_time.set(hh_mm(logon));
  b.minutes_allowed.set_int16(options.minutes);
  b.download_allowance.set_int16(user.security >= 110 ? 32767 : 1024);
  b.conference_add_time.set_int16(0);
  b.credit_minutes.set_int16(0);
  b.language.set(options.language);
  b.full_name.set(name);
  b.minutes_left.set_int16(options.minutes);
  b.conference.set(user.conference);
  return b;
}

std::optional<std::array<std::uint8_t, 2>> record_field_bytes(const std::string& value) {
  std::array<std::uint8_t, 2> bytes{};
  // Only plain digits count as a number; "-1" is taken as the two characters '-' and '1'.
  bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
  if (digits) {
    // Checked before stoul, which would throw on a number too long for its type.
    if (value.size() > 5) return std::nullopt;
    unsigned long n = std::stoul(value);
    if (n > 65535) return std::nullopt;
    // Low byte first: 258 becomes the bytes 2 and 1.
    bytes[0] = static_cast<std::uint8_t>(n & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(n >> 8);
    return bytes;
  }
  // The added blanks guarantee two characters: "A" becomes "A ", and an empty value two blanks.
  std::string raw = (value + "  ").substr(0, 2);
  std::memcpy(bytes.data(), raw.data(), 2);
  return bytes;
}

namespace {

std::string absolute_if_path(const std::string& program) {
  if (program.find('/') == std::string::npos) return program;
  return std::filesystem::absolute(program).lexically_normal().string();
}

}  // namespace

std::string door_program(const std::string& from_option) {
  if (!from_option.empty()) return absolute_if_path(from_option);
  if (const char* bin = std::getenv("YARNLOOM_BIN"); bin && *bin) return absolute_if_path(bin);
  std::error_code error;
  // The error_code form does not throw; if the link cannot be read, the bare name below is used.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    std::filesystem::path here = self.parent_path();
    for (const std::filesystem::path& p :
         {here / "yarnloom", here / ".." / "release" / "yarnloom"}) {
      if (executable(p)) return p.lexically_normal().string();
    }
  }
  return "yarnloom";
}

namespace {

// The caller's end of the line: a connection to the Unix socket at path, or -1 (reported).
int connect_to(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equal length is refused too, because the copy below includes the terminating null.
  if (path.size() >= sizeof address.sun_path) {
    std::fprintf(stderr, "socket path too long: %s\n", path.c_str());
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "cannot connect to %s: %s\n", path.c_str(), std::strerror(errno));
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int run_call(const std::filesystem::path& dir, const std::string& user,
             const CallOptions& options) {
  // Absolute, because the door receives this path and may run in another directory.
  std::filesystem::path board = std::filesystem::absolute(dir).lexically_normal();
  std::optional<std::string> users_bytes = read_bytes(board_path(board, kUsersName));
  if (!users_bytes) {
    return report_unreadable(board_path(board, kUsersName));
  }
  std::vector<UserRecord> users = users_of(*users_bytes);
  std::optional<std::uint16_t> number = find_user(users, user);
  if (!number) {
    std::fprintf(stderr, "no user %s in %s\n", user.c_str(), board.c_str());
    return 1;
  }

  // Record numbers start at 1, vector indexes at 0.
  PcboardSysBlock block = call_block(users[*number - 1], *number, options);
  std::string sys(reinterpret_cast<const char*>(&block), sizeof block);
  // Cuts the block when sys_size is smaller and fills with 'T' when it is larger.
  sys.resize(options.sys_size, 'T');
  if (!write_bytes(board_path(board, kPcboardSysName), sys)) {
    std::fprintf(stderr, "cannot write %s\n", board_path(board, kPcboardSysName).c_str());
    return 1;
  }
  if (!options.run) return 0;

  std::string door = door_program(options.door);
  int line_fd = -1;
  if (!options.connect.empty()) {
    line_fd = connect_to(options.connect);
    if (line_fd < 0) return 1;
  }

  // Puts out text already printed ahead of the door's own output, and leaves the child no buffered
  // copy.
  std::fflush(stdout);
  pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    if (line_fd >= 0) {
      // The descriptor keeps its number across fork: 5 with ",telnet" gives "fd:5,telnet". Only
      // the child's environment changes.
      std::string setting = "fd:" + std::to_string(line_fd) + options.line_options;
      setenv("LTL_COM1", setting.c_str(), 1);
    }
    exec_door(door, options.door_dir.empty() ? board : options.door_dir, board, options.mode);
    // Reached only if exec_door returns; _exit skips the exit handlers and stdio buffers copied
    // from the parent.
    _exit(127);
  }
  // A copy left open here would keep the far end from seeing the line close when the door ends.
  if (line_fd >= 0) close(line_fd);  // the door holds the line now
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("waitpid");
      return 1;
    }
  }
  // A door killed by a signal gives 128 plus the signal number, as shells do: signal 9 gives 137.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("yarnloom-board: the door ended with exit code %d\n", code);
  return code;
}

}  // namespace yarnloom_board
