/*
 * Tests whether a record lock taken by one holder is refused to another, either between this
 * process and a forked one over two pipes, or between two machines over a TCP line. One side locks
 * record 0 of a scratch file, the other probes it and sends back a single character. Only
 * kAsExpected leads to the next step, in which the lock is released and the other side must get
 * it; a different answer ends the check and becomes the reason in the report. Between machines a
 * third step swaps the roles.
 */
#include "tools/board/lock_check.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/dos/dos_files.h"
#include "tools/board/bbs_connection.h"
#include "tools/board/board_files.h"
#include "tools/board/listen_address.h"
#include "tools/board/mount_locks.h"

namespace yarnloom_board {

namespace {

// One record of the scratch file, and the next one, as the door locks a story's record.
constexpr std::uint32_t kRecordSize = 64;
constexpr int kAnswerWaitMs = 30000;  // a hung network mount must not hang the check

// What the second process found, one byte per step.
constexpr char kAsExpected = '+';
// These letters cross the TCP line as well as the pipe, so both machines must give them the same
// meaning. A new one needs a case in what_went_wrong, or its report has no reason.
constexpr char kLockGranted = 'L';      // it got the lock the first one holds
constexpr char kLockedBytesRead = 'R';  // it read bytes the first one has locked
constexpr char kOtherRecordRefused = 'O';
constexpr char kReleasedStillHeld = 'U';
constexpr char kCannotOpen = 'X';

constexpr char kNoShare = 'N';  // lock calls fail: no SHARE

// Asked while another holder has record 0: its lock and its bytes must be refused, and
// record 1 must be free.
char refused_while_held(int handle) {
  // The last argument is false to take a lock and true to release it.
  int locked = platform_dos_lock(handle, 0, kRecordSize, false);
  if (locked == kDosOk) return kLockGranted;
  // This error means that locking itself does not work, so it is kept apart from a refusal, which
  // is the result hoped for.
  if (locked == kDosInvalidFunction) return kNoShare;
  char buffer[kRecordSize];
  platform_dos_seek(handle, 0, kDosSeekFromStart);
  // The refusal must cover reads as well as locks: a read that succeeds on record 0 shows bytes
  // the other holder has locked.
  if (platform_dos_read(handle, buffer, sizeof buffer).ok()) return kLockedBytesRead;
  // Record 1 is bytes 64 to 127. A refusal here means the lock on bytes 0 to 63 reaches further
  // than it was asked to.
  if (platform_dos_lock(handle, kRecordSize, kRecordSize, false) != kDosOk) {
    return kOtherRecordRefused;
  }
  // Given back because the machine that connects keeps its handle open through the later steps, in
  // which the listening one probes record 1 too.
  platform_dos_lock(handle, kRecordSize, kRecordSize, true);
  return kAsExpected;
}

// Asked once the other holder has released record 0: it must be had (and is then held).
char granted_once_released(int handle) {
  // On success the lock stays with the handle. The forked process closes it straight away, but
  // between machines this lock is the one that step 3 probes.
  return platform_dos_lock(handle, 0, kRecordSize, false) == kDosOk ? kAsExpected
                                                                    : kReleasedStillHeld;
}

// Opened with deny-none sharing so that both holders can have the file open together and only the
// record locks stand between them. The DOS error is dropped: -1 stands for each failure.
int open_scratch(const std::string& name) {
  DosResult opened = platform_dos_open(name, kDosAccessReadWrite | kDosShareDenyNone);
  return opened.ok() ? static_cast<int>(opened.value) : -1;
}

char second_process_first_step(const std::string& name) {
  int handle = open_scratch(name);
  if (handle < 0) return kCannotOpen;
  char result = refused_while_held(handle);
  platform_dos_close(handle);
  return result;
}

// Opens the file anew, as the first step closed its own handle.
char second_process_second_step(const std::string& name) {
  int handle = open_scratch(name);
  if (handle < 0) return kCannotOpen;
  char result = granted_once_released(handle);
  platform_dos_close(handle);
  return result;
}

// The second process: the first step when told, the second when told again.
[[noreturn]] void second_process(const std::string& name, int from_first, int to_first) {
  char go = 0;
  // A read that does not give one byte means the first process has closed its end or the pipe
  // failed.
  char answer = read(from_first, &go, 1) == 1 ? second_process_first_step(name) : kCannotOpen;
  // After an answer other than kAsExpected the first process does not ask again, so there is no
  // second step to wait for. _exit leaves the exit handlers and stdio buffers copied by fork
  // alone.
  if (write(to_first, &answer, 1) != 1 || answer != kAsExpected) _exit(0);
  answer = read(from_first, &go, 1) == 1 ? second_process_second_step(name) : kCannotOpen;
  if (write(to_first, &answer, 1) != 1) _exit(1);
  _exit(0);
}

// The first process's side of the pair: the child's pid and the pipe ends to and from it. There is
// no destructor, so a started one must be given to end(), which closes the pipes and reaps the
// child.
struct SecondProcess {
  pid_t pid = -1;
  int to = -1;
  int from = -1;

  // Asks for the next step and waits for its answer. The value of the byte sent does not matter,
  // only that it arrives. Nothing is returned when the child is gone, the pipe fails or the wait
  // runs out.
  std::optional<char> step() {
    char go = 1, answer = 0;
    if (write(to, &go, 1) != 1) return std::nullopt;
    pollfd p{from, POLLIN, 0};
    // poll also reports a pipe whose writer has died; the read then gives 0 bytes, so a dead child
    // is noticed at once and not after the full wait.
    if (poll(&p, 1, kAnswerWaitMs) != 1 || read(from, &answer, 1) != 1) return std::nullopt;
    return answer;
  }

  void end() {
    if (to >= 0) close(to);
    if (from >= 0) close(from);
    // Guards the kill below: a pid of 0 would signal our whole process group, and -1 every process
    // we may signal.
    if (pid <= 0) return;
    // A child that has already exited keeps its pid until waitpid collects it, so this cannot hit
    // an unrelated process.
    kill(pid, SIGKILL);
    // A process stuck on a network mount that does not answer cannot die until it does:
    // it is not waited for longer than a second.
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(10 * 1000);
  }
};

bool start_second_process(const std::string& name, SecondProcess& second) {
  int down[2], up[2];
  if (pipe(down) != 0) return false;
  if (pipe(up) != 0) {
    close(down[0]);
    close(down[1]);
    return false;
  }
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    // Each side closes the pipe ends it does not use. Were the child to keep down[1], its read
    // would never see the end of the pipe after the first process has gone; up[1] in the first
    // process is the same case the other way round.
    close(down[1]);
    close(up[0]);
    second_process(name, down[0], up[1]);
  }
  close(down[0]);
  close(up[1]);
  second = {pid, down[1], up[0]};
  // A failed fork has left pid at -1, so end() closes our two pipe ends and stops before the kill.
  if (pid < 0) {
    second.end();
    return false;
  }
  return true;
}

std::string what_went_wrong(char answer) {
  switch (answer) {
    case kLockGranted:
      return "a record locked by one holder was locked again by the other";
    case kLockedBytesRead:
      return "a record locked by one holder could be read by the other";
    case kOtherRecordRefused:
      return "a record next to a locked one could not be locked";
    case kReleasedStillHeld:
      return "a record stayed locked after its holder released it";
    case kNoShare:
      return "lock calls fail (no SHARE)";
    default:
      return "";
  }
}

LockCheck not_held(std::string report, const std::string& why) {
  return {LockVerdict::kNotHeld, report + "record locks do not hold here: " + why + "\n"};
}

LockCheck cannot_check(std::string report, const std::string& why) {
  return {LockVerdict::kCannotCheck, report + "cannot check: " + why + "\n"};
}

// The two processes' part, on a scratch file at name.
LockCheck two_processes(const std::string& name, std::string report) {
  DosResult first = platform_dos_open(name, kDosAccessReadWrite | kDosShareDenyNone);
  if (!first.ok()) return cannot_check(report, "cannot open " + name);
  int handle = static_cast<int>(first.value);
  // Two records of blanks, 128 bytes, so that both the locked record and its neighbour exist in
  // the file.
  std::string records(2 * kRecordSize, ' ');
  if (platform_dos_write(handle, records.data(), records.size()).value != records.size()) {
    platform_dos_close(handle);
    return cannot_check(report, "cannot write " + name);
  }
  int locked = platform_dos_lock(handle, 0, kRecordSize, false);
  if (locked != kDosOk) {
    platform_dos_close(handle);
    if (locked == kDosInvalidFunction) return not_held(report, "lock calls fail (no SHARE)");
    return not_held(report, "a record cannot be locked (DOS error " + std::to_string(locked) + ")");
  }
  // Classic POSIX locks would go with the close of any descriptor of the file; the door's do
  // not, and the record file closes and re-opens itself while others hold locks.
  DosResult other = platform_dos_open(name, kDosAccessRead | kDosShareDenyNone);
  // The lock on record 0 must outlive this close. If it does not, the child's first step gets the
  // lock and answers kLockGranted.
  if (other.ok()) platform_dos_close(static_cast<int>(other.value));

  signal(SIGPIPE, SIG_IGN);  // a second process that died is a result, not our end
  SecondProcess second;
  if (!start_second_process(name, second)) {
    platform_dos_close(handle);
    return cannot_check(report, "cannot start a second process");
  }
  std::optional<char> answer = second.step();
  // The lock is released only after a good first step, and before the second is asked for, since
  // the child tries for the record as soon as it is told.
  if (answer == kAsExpected) {
    platform_dos_lock(handle, 0, kRecordSize, true);
    answer = second.step();
  }
  second.end();
  platform_dos_close(handle);
  if (!answer) return cannot_check(report, "the second process did not answer within 30 seconds");
  // On one machine a failed open says nothing about locks, so the verdict is "cannot check".
  // Between two machines the same letter means the directory is not shared, and counts as not
  // held.
  if (*answer == kCannotOpen) return cannot_check(report, "the second process cannot open " + name);
  if (*answer != kAsExpected) {
    return not_held(report, what_went_wrong(*answer) + " (two processes on this machine)");
  }
  report +=
      "two processes: a locked record is refused to the other (its lock and its read), "
      "another record is free, a released one can be taken\n";
  return {LockVerdict::kHeld, report};
}

std::string mount_info() {
  return read_bytes("/proc/self/mountinfo").value_or("");
}

// The two machines' conversation: short lines of text on a TCP connection.
constexpr int kPeerAnswerWaitMs = 60000;
constexpr int kPeerConnectWaitMs = 10 * 60 * 1000;  // time to start the other machine's run
constexpr const char* kGreeting = "yarnloom-lock-check";
constexpr std::size_t kLongestLine = 200;

// Sends the line in one call and counts a partial send as a failure. MSG_NOSIGNAL turns a vanished
// peer into a false return where SIGPIPE would end the process.
bool send_line(int fd, const std::string& line) {
  std::string bytes = line + "\n";
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Reads byte by byte, so nothing of a following line is swallowed. The timeout starts afresh for
// each byte. A line of 200 characters or more is given up, which bounds a peer that never sends a
// newline.
std::optional<std::string> receive_line(int fd, int timeout_ms) {
  std::string line;
  while (line.size() < kLongestLine) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return std::nullopt;
    char c = 0;
    if (recv(fd, &c, 1, 0) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

// "step1 +" and the like: the answer after the word, if the line is that word's.
std::optional<char> step_answer(const std::optional<std::string>& line, const std::string& word) {
  // "step1 +" is 7 characters: the word's 5, a blank and the answer. Another length or another
  // word gives no answer.
  if (!line || line->size() != word.size() + 2 || !line->starts_with(word + " ")) {
    return std::nullopt;
  }
  return line->back();
}

// The scratch file's name as the listening machine sends it: nothing else may be opened.
bool is_scratch_name(const std::string& name) {
  const std::string prefix = "yarnloom-lock-check.";
  // The prefix has 20 characters, which leaves up to 20 digits. With digits only after it the name
  // cannot hold a slash, so the path built from it stays in the board directory.
  if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > 40) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Must keep to the form is_scratch_name accepts, or the connecting machine turns the greeting
// down.
std::string scratch_name() {
  return "yarnloom-lock-check." + std::to_string(getpid());
}

// The directory and the mount it is on, as the report's first line; nothing when the
// directory is missing.
std::optional<std::filesystem::path> board_directory(const std::filesystem::path& dir,
                                                     std::string& report) {
  std::error_code error;
  std::filesystem::path where = std::filesystem::canonical(dir, error);
  if (error || !std::filesystem::is_directory(where)) return std::nullopt;
  if (std::optional<MountEntry> mount = mount_holding(mount_info(), where.string())) {
    report +=
        where.string() + " is on " + mount->type + " (mounted on " + mount->mount_point + ")\n";
  }
  return where;
}

int listen_on_any(int port) {
  std::string error;
  int fd = listen_on("::", port, error);
  return fd >= 0 ? fd : listen_on("0.0.0.0", port, error);  // a machine without IPv6
}

// One connection from the other machine, or -1 when none comes in time.
int accept_one(int listener, int timeout_ms) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) != 1) return -1;
  // The accepted socket does not take over the listener's non-blocking mode on Linux, so send_line
  // can wait for room to send.
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Closes its descriptor at the end of the scope, which covers the early returns. It may hold -1,
// which is left alone, and it cannot be copied, so no descriptor is closed twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

constexpr const char* kBetweenMachines =
    "two machines: a record locked on one is refused on the other (its lock and its read), "
    "another record is free, a released one can be taken, both ways\n"
    "record locks hold here between the two machines\n";

}  // namespace

LockCheck check_record_locks(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::path where = std::filesystem::canonical(dir, error);
  if (error || !std::filesystem::is_directory(where)) {
    return cannot_check("", dir.string() + " is not a directory");
  }
  std::string report;
  std::optional<MountEntry> mount = mount_holding(mount_info(), where.string());
  std::string stays;
  if (mount) {
    report +=
        where.string() + " is on " + mount->type + " (mounted on " + mount->mount_point + ")\n";
    stays = locks_stay_on_this_machine(*mount);
  }
  std::string name = (where / ("yarnloom-lock-check." + std::to_string(getpid()))).string();
  DosResult created = platform_dos_create_new(name);
  if (!created.ok()) {
    return cannot_check(report, "cannot create a scratch file in " + where.string() +
                                    " (DOS error " + std::to_string(created.error) + ")");
  }
  // Only the file is wanted here: two_processes opens it again by name, and its returns all lead
  // back to the delete below.
  platform_dos_close(static_cast<int>(created.value));
  LockCheck result = two_processes(name, report);
  platform_dos_delete(name);
  // Two processes on this machine can pass even where the mount keeps its locks local, so what the
  // mount options say overrides a good result.
  if (result.verdict == LockVerdict::kHeld && !stays.empty()) {
    return not_held(result.report, stays + "; nodes on other machines would not see them");
  }
  if (result.verdict == LockVerdict::kHeld) {
    result.report += "record locks hold here";
    result.report += mount && is_network_file_system(*mount)
                         ? " between processes on this machine; run check-locks on each "
                           "machine that serves nodes\n"
                         : "\n";
  }
  return result;
}

int print_lock_check(const LockCheck& check) {
  std::fputs(check.report.c_str(), stdout);
  switch (check.verdict) {
    case LockVerdict::kHeld:
      return 0;
    case LockVerdict::kNotHeld:
      return 1;
    case LockVerdict::kCannotCheck:
      return 2;
  }
  // Reached only by a value outside the enum.
  return 2;
}

// The side that makes the file and holds the first lock. It sends the greeting with the file's
// name, reads "step1", releases record 0, says "released" and reads "step2". By then the other
// machine holds the record, so this side probes it, sends "step3" and waits for "done" before it
// deletes the file.
LockCheck check_record_locks_listening(const std::filesystem::path& dir, int port) {
  std::string report;
  std::optional<std::filesystem::path> where = board_directory(dir, report);
  if (!where) return cannot_check("", dir.string() + " is not a directory");
  std::string name = scratch_name();
  std::string path = (*where / name).string();
  DosResult created = platform_dos_create_new(path);
  if (!created.ok())
    return cannot_check(report, "cannot create a scratch file in " + where->string());
  int handle = static_cast<int>(created.value);
  std::string records(2 * kRecordSize, ' ');
  LockCheck result;
  // Starts as a failure so that a short write, which skips the lock call, ends in the "cannot
  // write and lock" report.
  int locked = kDosGeneralFailure;
  if (platform_dos_write(handle, records.data(), records.size()).value == records.size()) {
    locked = platform_dos_lock(handle, 0, kRecordSize, false);
  }
  // The port is opened only once record 0 is locked, so a machine that connects cannot probe the
  // file too early.
  Fd listener(locked == kDosOk ? listen_on_any(port) : -1);
  if (locked == kDosInvalidFunction) {
    result = not_held(report, what_went_wrong(kNoShare));
  } else if (locked != kDosOk) {
    result = cannot_check(report, "cannot write and lock a scratch file in " + where->string());
  } else if (listener.get() < 0) {
    result = cannot_check(report, "cannot listen on port " + std::to_string(port));
  } else {
    // The port is read back from the socket, because a port of 0 leaves the choice to the system.
    std::printf(
        "waiting on port %d for `yarnloom-board check-locks DIR --peer HOST:%d` on the "
        "other machine\n",
        listening_port(listener.get()), listening_port(listener.get()));
    std::fflush(stdout);
    Fd peer(accept_one(listener.get(), kPeerConnectWaitMs));
    std::optional<char> answer;
    if (peer.get() >= 0 && send_line(peer.get(), std::string(kGreeting) + " " + name)) {
      answer = step_answer(receive_line(peer.get(), kPeerAnswerWaitMs), "step1");
    }
    if (answer == kAsExpected) {
      // Released before the line is sent: the other machine tries for the record as soon as it
      // reads "released".
      platform_dos_lock(handle, 0, kRecordSize, true);
      if (send_line(peer.get(), "released")) {
        answer = step_answer(receive_line(peer.get(), kPeerAnswerWaitMs), "step2");
      } else {
        // Drops the good answer of step 1, which would otherwise pass for that of step 2 and start
        // step 3.
        answer.reset();
      }
    }
    if (answer == kAsExpected) {
      // The roles are swapped: the other machine now holds record 0, and the handle that locked it
      // first must be refused.
      answer = refused_while_held(handle);
      send_line(peer.get(), std::string("step3 ") + *answer);
      // What comes back is not looked at. The wait keeps the file in place until the other machine
      // has closed it, or until the wait runs out.
      receive_line(peer.get(), kPeerAnswerWaitMs);  // the other machine is done with the file
      if (*answer != kAsExpected) answer = *answer;
    }
    // Tested first, as the answer is empty in this case too and would be reported as a check
    // broken off.
    if (peer.get() < 0) {
      result = cannot_check(report, "no other machine connected within 10 minutes");
    } else if (!answer) {
      result = cannot_check(report, "the other machine broke off the check");
    } else if (*answer == kCannotOpen) {
      result = not_held(report,
                        "the other machine does not find the scratch file made here: "
                        "the two are not one shared directory");
    } else if (*answer != kAsExpected) {
      result = not_held(report, what_went_wrong(*answer) + " (between the two machines)");
    } else {
      result = {LockVerdict::kHeld, report + kBetweenMachines};
    }
  }
  platform_dos_close(handle);
  platform_dos_delete(path);
  return result;
}

// The side that connects, with the steps of check_record_locks_listening seen from the other end.
// It opens the scratch file but leaves deleting it to the machine that made it.
LockCheck check_record_locks_with_peer(const std::filesystem::path& dir,
                                       const std::string& host_port) {
  std::string report;
  std::optional<std::filesystem::path> where = board_directory(dir, report);
  if (!where) return cannot_check("", dir.string() + " is not a directory");
  std::string error;
  Fd peer(connect_to_bbs(host_port, kAnswerWaitMs, error));
  if (peer.get() < 0) return cannot_check(report, error);
  std::optional<std::string> greeting = receive_line(peer.get(), kPeerAnswerWaitMs);
  std::string prefix = std::string(kGreeting) + " ";
  if (!greeting || !greeting->starts_with(prefix) ||
      !is_scratch_name(greeting->substr(prefix.size()))) {
    return cannot_check(report, host_port + " is not check-locks --listen");
  }
  std::string path = (*where / greeting->substr(prefix.size())).string();
  // A new file may take the network file system a moment to show here.
  int handle = -1;
  // Up to 50 tries 100 ms apart, about 5 seconds of pauses, against the 60 seconds the other
  // machine waits for "step1".
  for (int attempt = 0; attempt < 50 && handle < 0; ++attempt) {
    handle = open_scratch(path);
    if (handle < 0) usleep(100 * 1000);
  }
  if (handle < 0) {
    // Told to the other machine as well, so that both reach the same verdict.
    send_line(peer.get(), std::string("step1 ") + kCannotOpen);
    return not_held(report, "the scratch file the other machine made is not in " + where->string() +
                                ": the two are not one shared directory");
  }
  char answer = refused_while_held(handle);
  send_line(peer.get(), std::string("step1 ") + answer);
  if (answer == kAsExpected) {
    // A missing line compares unequal here, so a lost connection and an unexpected word both end
    // as a broken-off check.
    if (receive_line(peer.get(), kPeerAnswerWaitMs) == "released") {
      answer = granted_once_released(handle);
      send_line(peer.get(), std::string("step2 ") + answer);
    } else {
      // 0 is none of the answer letters; it marks a conversation that stopped, which is reported
      // below as "cannot check".
      answer = 0;
    }
  }
  if (answer == kAsExpected) {
    // Record 0 stays locked by this side until "step3" is in, because that answer is the other
    // machine's probe of this very lock.
    std::optional<char> theirs = step_answer(receive_line(peer.get(), kPeerAnswerWaitMs), "step3");
    answer = theirs.value_or(0);
    platform_dos_lock(handle, 0, kRecordSize, true);
  }
  platform_dos_close(handle);
  // Sent after the close, since the other machine deletes the file once it has this line.
  send_line(peer.get(), "done");
  if (answer == 0) return cannot_check(report, "the other machine broke off the check");
  if (answer != kAsExpected) {
    return not_held(report, what_went_wrong(answer) + " (between the two machines)");
  }
  return {LockVerdict::kHeld, report + kBetweenMachines};
}

}  // namespace yarnloom_board
