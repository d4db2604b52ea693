/*
 * Turns a drop file into a started door. The file is read and parsed, the caller's user record is
 * found or added, and the node's files are built from that record. After this the door runs on a
 * console, or replaces this process when there is no line or the console run gives no status.
 * prepare_drop_file_call covers the records and node files and reports trouble in setup.error,
 * which must be checked before the rest of the setup is used.
 */
#include "tools/board/drop_call.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "tools/board/bbs_connection.h"
#include "tools/board/board_call.h"
#include "tools/board/board_files.h"
#include "tools/board/board_users.h"
#include "tools/board/door_exec.h"
#include "tools/board/drop_console.h"
#include "tools/board/node_files.h"
#include "tools/board/users_lock.h"

namespace yarnloom_board {

namespace {

// Changes only a to z, whatever the locale; other bytes, such as accented letters, pass through.
std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Either user is set and number is its place counted from 1, or user is empty and error says why.
struct CallerRecord {
  std::optional<UserRecord> user;
  std::uint16_t number = 0;
  std::string error;
};

// Finds the caller by name, or adds a record at the end. The lock object lives until the function
// returns, so it spans the read, the search and the write that depends on them.
CallerRecord caller_record(const std::filesystem::path& board, const DropFileCall& call,
                           const std::string& name, std::uint8_t level) {
  std::filesystem::path path = board_path(board, kUsersName);
  UsersLock lock(path);
  if (lock.fd() < 0) {
    // Kept before read_problem touches the file and perhaps changes errno.
    std::string reason = std::strerror(errno);
    std::string problem = read_problem(path);
    if (!problem.empty()) return {std::nullopt, 0, cannot_read_message(path)};
    return {std::nullopt, 0, "cannot write " + path.string() + ": " + reason};
  }
  std::optional<std::string> bytes = read_bytes(path);
  // With a partial record in the file, positions worked out from the record count would be wrong,
  // so it stops before writing anything.
  if (!bytes || bytes->size() % kUserRecordSize != 0) {
    return {std::nullopt, 0, path.string() + " is not whole records: not changed"};
  }
  std::vector<UserRecord> users = users_of(*bytes);
  if (std::optional<std::uint16_t> found = find_user_named(users, name)) {
    // Numbers start at 1 and positions at 0: caller 3 is users[2], and its record begins after two
    // whole records.
    UserRecord user = users[*found - 1];
    if (user.security != level) {
      // The BBS keeps the caller's level: bring the record up to date, that byte only.
      off_t at = off_t{*found - 1} * kUserRecordSize + offsetof(UserRecord, security);
      if (!write_at(lock.fd(), &level, 1, at)) {
        return {std::nullopt, 0, "cannot write " + path.string()};
      }
      user.security = level;
    }
    return {user, *found, ""};
  }

  NewUser added;
  added.name = name;
  added.level = level;
  added.city = upper(call.city).substr(0, 24);
  // A drop file that does not give these gets 23 lines a page and no expert mode.
  added.page_length = call.page_length.value_or(23);
  added.expert = call.expert.value_or(false);
  // The BBS checks the caller's password; none is stored here.
  if (std::string problem = new_user_problem(added, users); !problem.empty()) {
    return {std::nullopt, 0, "cannot add the caller: " + problem};
  }
  std::uint8_t scratch = 0;
  // The new record gets one more than the highest in use: 1, 4 and 2 lead to 5, and an empty file
  // leads to 1.
  for (const UserRecord& u : users) scratch = std::max(scratch, u.scratch_number);
  UserRecord record = new_user_record(added, static_cast<std::uint8_t>(scratch + 1));
  off_t at = static_cast<off_t>(users.size()) * kUserRecordSize;
  if (!write_at(lock.fd(), &record, sizeof record, at)) {
    // Never leave a partial record behind.
    if (ftruncate(lock.fd(), at) != 0) {
      return {std::nullopt, 0, "cannot write " + path.string() + " and cannot cut it back"};
    }
    return {std::nullopt, 0, "cannot write " + path.string()};
  }
  return {record, static_cast<std::uint16_t>(users.size() + 1), ""};
}

// Tells only that the number is open in this process, not what it refers to.
bool open_in_this_process(int fd) {
  return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

constexpr int kConnectTimeoutMs = 10000;

}  // namespace

DropCallSetup prepare_drop_file_call(const std::filesystem::path& dir, const DropFileCall& call,
                                     const DropCallOptions& options) {
  // Made absolute because exec_door changes directory before starting the door, and a relative
  // node_dir would then point elsewhere.
  std::filesystem::path board = std::filesystem::absolute(dir).lexically_normal();
  DropCallSetup setup;
  std::string name = options.use_alias && !call.alias.empty() ? call.alias : call.real_name;
  // Cut to 25 characters before the trailing spaces go, because the cut itself may leave a space
  // at the end.
  name = upper(name).substr(0, 25);
  while (!name.empty() && name.back() == ' ') name.pop_back();

  std::uint8_t level =
      door_security_level(call.level, options.sysop_level.value_or(default_sysop_level(call.kind)));
  CallerRecord caller = caller_record(board, call, name, level);
  if (!caller.user) {
    setup.error = caller.error;
    return setup;
  }
  CallOptions call_options;
  call_options.speed = call.speed;
  call_options.graphics = call.graphics;
  call_options.minutes = call.minutes;
  PcboardSysBlock sys = call_block(*caller.user, caller.number, call_options);
  // Shifts the node number: with first_node 5, node 2 becomes 5 - 1 + 2 = 6, and with first_node 1
  // it stays 2.
  int node = options.first_node - 1 + options.node.value_or(call.node);
  setup.error = write_node_files(board, node, sys, call.board_name);
  setup.node_dir = node_directory(board, node);
  setup.node = node;
  setup.name = name;
  setup.record = caller.number;
  // A line given in the options wins over what the drop file says.
  setup.line = options.line.empty()
                   ? drop_file_line_setting(call, open_in_this_process(call.handle))
                   : options.line;
  return setup;
}

int run_drop_file_call(const std::filesystem::path& dir, const std::filesystem::path& drop_file,
                       const DropCallOptions& options) {
  std::optional<std::string> bytes = read_bytes(drop_file);
  if (!bytes) {
    std::fprintf(stderr, "cannot read %s: %s\n", drop_file.c_str(),
                 read_problem(drop_file).c_str());
    std::error_code error;
    // A directory given in place of the drop file ends with status 2, other read failures with 1.
    return std::filesystem::is_directory(drop_file, error) ? 2 : 1;
  }
  DropFileResult parsed = parse_drop_file(*bytes, drop_file.filename().string());
  if (!parsed.call) {
    std::fprintf(stderr, "%s: %s\n", drop_file.c_str(), parsed.error.c_str());
    return 1;
  }
  std::filesystem::path board = std::filesystem::absolute(dir).lexically_normal();
  DropCallSetup setup = prepare_drop_file_call(board, *parsed.call, options);
  if (!setup.error.empty()) {
    std::fprintf(stderr, "%s\n", setup.error.c_str());
    return 1;
  }
  // Without run, the records and node files are written and no door starts.
  if (!options.run) return 0;
  DropDoor door;
  if (!options.connect.empty()) {
    std::string error;
    int fd = connect_to_bbs(options.connect, kConnectTimeoutMs, error);
    if (fd < 0) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    // The connection replaces whatever line the setup chose: descriptor 7 gives "fd:7" followed by
    // the line options.
    setup.line = "fd:" + std::to_string(fd) + options.line_options;
    door.own_line_fd = fd;
  }
  door.board = board;
  door.node = setup.node;
  door.node_dir = setup.node_dir;
  door.caller = setup.name;
  door.line = setup.line;
  door.program = door_program(options.door);
  door.mode = options.mode;
  // A local call's screen is this terminal's already.
  if (!setup.line.empty()) {
    // With no status it falls through and starts the door in place of this process.
    if (std::optional<int> status = run_door_on_console(door)) return *status;
  }
  // Set before exec_door, since the door inherits this process's environment.
  if (!setup.line.empty() && setenv("LTL_COM1", setup.line.c_str(), 1) != 0) {
    std::perror("setenv");
    return 1;
  }
  exec_door(door.program, board, setup.node_dir, options.mode);
  // Reached only when the door could not be started; exec_door has already said why.
  return 1;
}

}  // namespace yarnloom_board
