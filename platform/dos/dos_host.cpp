/*
 * Holds what the DOS file services share about the host: the settings of the disk, the translation
 * of errno values, the counted faults and the opening of descriptors. The state lives in one
 * dos_disk, filled from the environment on first need and kept while settings_taken is set. An
 * operation that can be struck asks dos_next_operation first, which either returns a fault for the
 * caller to act out or ends the process.
 */
#include "platform/dos/dos_host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/dos/dos_files.h"
#include "platform/dos/environment.h"

DosDisk dos_disk;

// ENOENT always becomes a missing file here; a caller that must report a missing directory has to
// find that out itself. ENOSPC and EIO fall to the general failure.
int dos_error_from_errno(int e) {
  switch (e) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EEXIST:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case EXDEV:
      return kDosNotSameDevice;
    case EAGAIN:
      return kDosLockViolation;
    default:
      return kDosGeneralFailure;
  }
}

namespace {

// LTL_FAULT_AT=N:kill, N:tear, N:full or N:eio; anything else strikes nothing.
void take_fault_setting() {
  dos_disk.fault_at = 0;
  dos_disk.fault = DosFault::none;
  dos_disk.operations = 0;
  auto setting = platform_getenv("LTL_FAULT_AT");
  if (!setting) return;
  std::size_t colon = setting->find(':');
  if (colon == std::string::npos || colon == 0) return;
  std::string number = setting->substr(0, colon);
  std::string what = setting->substr(colon + 1);
  char* end = nullptr;
  unsigned long long n = std::strtoull(number.c_str(), &end, 10);
  // Zero is refused because fault_at uses it for "no fault"; a number with other text after it, as
  // in 3x:kill, is refused too.
  if (!end || *end != '\0' || n == 0) return;
  static constexpr std::pair<const char*, DosFault> kFaults[] = {{"kill", DosFault::kill},
                                                                 {"tear", DosFault::tear},
                                                                 {"full", DosFault::full},
                                                                 {"eio", DosFault::eio}};
  for (const auto& [name, fault] : kFaults) {
    if (what == name) {
      dos_disk.fault_at = n;
      dos_disk.fault = fault;
    }
  }
}

}  // namespace

void dos_take_settings() {
  if (dos_disk.settings_taken) return;
  dos_disk.settings_taken = true;
  auto no_share = platform_getenv("LTL_NO_SHARE");
  dos_disk.share_loaded = !(no_share && *no_share == "1");
  dos_disk.disk_bytes_left.reset();
  if (auto limit = platform_getenv("LTL_DISK_LIMIT"); limit && !limit->empty()) {
    char* end = nullptr;
    unsigned long long n = std::strtoull(limit->c_str(), &end, 10);
    // A limit that is not wholly a number leaves the disk unlimited.
    if (end && *end == '\0') dos_disk.disk_bytes_left = n;
  }
  take_fault_setting();
}

[[noreturn]] void dos_kill_self() {
  ::kill(::getpid(), SIGKILL);
  for (;;) ::pause();
}

DosFault dos_next_operation(bool is_write) {
  dos_take_settings();
  // The count moves only while a fault is set, and equality makes it strike once: with 3, the
  // third call returns it and the fourth compares 4 with 3.
  if (dos_disk.fault_at == 0 || ++dos_disk.operations != dos_disk.fault_at) return DosFault::none;
  // Only a write can be torn, so the caller gets tear back for writes and any other operation dies
  // here.
  if (dos_disk.fault == DosFault::kill || (dos_disk.fault == DosFault::tear && !is_write))
    dos_kill_self();
  return dos_disk.fault;
}

int dos_fault_errno(DosFault fault) {
  return fault == DosFault::full ? ENOSPC : EIO;
}

bool dos_share_loaded() {
  dos_take_settings();
  return dos_disk.share_loaded;
}

// Close-on-exec, never the controlling terminal; refused for writing under the read-only hook.
int dos_open_descriptor(const std::string& path, int flags) {
  if (dos_disk.read_only && (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0) {
    // EROFS translates to kDosAccessDenied, like a real read-only disk.
    errno = EROFS;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool dos_disk_is_full(int e) {
  return e == ENOSPC || e == EDQUOT;
}

void dos_sync_directory(const std::string& dir) {
  int fd = dos_open_descriptor(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);  // the rename survives a crash; a directory that cannot be synced still has it
  ::close(fd);
}
