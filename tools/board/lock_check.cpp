#include "tools/board/lock_check.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "platform/dos_files.h"
#include "tools/board/board_files.h"
#include "tools/board/mount_locks.h"

namespace {

// One record of the scratch file, and the next one, as the door locks a story's record.
constexpr std::uint32_t kRecordSize = 64;
constexpr int kAnswerWaitMs = 30000;  // a hung network mount must not hang the check

// What the second process found, one byte per step.
constexpr char kAsExpected = '+';
constexpr char kLockGranted = 'L';      // it got the lock the first one holds
constexpr char kLockedBytesRead = 'R';  // it read bytes the first one has locked
constexpr char kOtherRecordRefused = 'O';
constexpr char kReleasedStillHeld = 'U';
constexpr char kCannotOpen = 'X';

char second_process_first_step(const std::string& name) {
  DosResult opened = platform_dos_open(name, kDosAccessReadWrite | kDosShareDenyNone);
  if (!opened.ok()) return kCannotOpen;
  int handle = static_cast<int>(opened.value);
  int locked = platform_dos_lock(handle, 0, kRecordSize, false);
  if (locked == kDosOk) return kLockGranted;
  char buffer[kRecordSize];
  DosResult read = platform_dos_read(handle, buffer, sizeof buffer);
  if (read.ok()) return kLockedBytesRead;
  if (platform_dos_lock(handle, kRecordSize, kRecordSize, false) != kDosOk) {
    return kOtherRecordRefused;
  }
  platform_dos_lock(handle, kRecordSize, kRecordSize, true);
  platform_dos_close(handle);
  return kAsExpected;
}

char second_process_second_step(const std::string& name) {
  DosResult opened = platform_dos_open(name, kDosAccessReadWrite | kDosShareDenyNone);
  if (!opened.ok()) return kCannotOpen;
  int handle = static_cast<int>(opened.value);
  char result =
      platform_dos_lock(handle, 0, kRecordSize, false) == kDosOk ? kAsExpected : kReleasedStillHeld;
  platform_dos_close(handle);
  return result;
}

// The second process: the first step when told, the second when told again.
[[noreturn]] void second_process(const std::string& name, int from_first, int to_first) {
  char go = 0;
  char answer = read(from_first, &go, 1) == 1 ? second_process_first_step(name) : kCannotOpen;
  if (write(to_first, &answer, 1) != 1 || answer != kAsExpected) _exit(0);
  answer = read(from_first, &go, 1) == 1 ? second_process_second_step(name) : kCannotOpen;
  if (write(to_first, &answer, 1) != 1) _exit(1);
  _exit(0);
}

struct SecondProcess {
  pid_t pid = -1;
  int to = -1;
  int from = -1;

  std::optional<char> step() {
    char go = 1, answer = 0;
    if (write(to, &go, 1) != 1) return std::nullopt;
    pollfd p{from, POLLIN, 0};
    if (poll(&p, 1, kAnswerWaitMs) != 1 || read(from, &answer, 1) != 1) return std::nullopt;
    return answer;
  }

  void end() {
    if (to >= 0) close(to);
    if (from >= 0) close(from);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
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
    close(down[1]);
    close(up[0]);
    second_process(name, down[0], up[1]);
  }
  close(down[0]);
  close(up[1]);
  second = {pid, down[1], up[0]};
  if (pid < 0) {
    second.end();
    return false;
  }
  return true;
}

std::string what_went_wrong(char answer) {
  switch (answer) {
    case kLockGranted:
      return "a second process got the lock of a record the first one holds";
    case kLockedBytesRead:
      return "a second process read a record the first one has locked";
    case kOtherRecordRefused:
      return "a second process could not lock another record of the file";
    case kReleasedStillHeld:
      return "a record stayed locked after the first process released it";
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
  if (other.ok()) platform_dos_close(static_cast<int>(other.value));

  SecondProcess second;
  if (!start_second_process(name, second)) {
    platform_dos_close(handle);
    return cannot_check(report, "cannot start a second process");
  }
  std::optional<char> answer = second.step();
  if (answer == kAsExpected) {
    platform_dos_lock(handle, 0, kRecordSize, true);
    answer = second.step();
  }
  second.end();
  platform_dos_close(handle);
  if (!answer) return cannot_check(report, "the second process did not answer within 30 seconds");
  if (*answer == kCannotOpen) return cannot_check(report, "the second process cannot open " + name);
  if (*answer != kAsExpected) return not_held(report, what_went_wrong(*answer));
  report +=
      "two processes: a locked record is refused to the other (its lock and its read), "
      "another record is free, a released one can be taken\n";
  return {LockVerdict::kHeld, report};
}

std::string mount_info() {
  return read_bytes("/proc/self/mountinfo").value_or("");
}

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
  platform_dos_close(static_cast<int>(created.value));
  LockCheck result = two_processes(name, report);
  platform_dos_delete(name);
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

int check_locks(const std::filesystem::path& dir) {
  LockCheck check = check_record_locks(dir);
  std::fputs(check.report.c_str(), stdout);
  switch (check.verdict) {
    case LockVerdict::kHeld:
      return 0;
    case LockVerdict::kNotHeld:
      return 1;
    case LockVerdict::kCannotCheck:
      return 2;
  }
  return 2;
}
