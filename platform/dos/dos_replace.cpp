#include "platform/dos/dos_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "platform/dos/dos_host.h"
#include "platform/dos/dos_names.h"

namespace {

constexpr int kMaxLinkDepth = 40;  // as the host's own limit on links followed in a path

// The entry a path finally names: symbolic links followed one by one, so a link whose target
// does not exist yet still leads to where that target would be.
std::optional<std::string> follow_links(std::string path) {
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    if (target.empty() || target[0] != '/') {
      std::size_t slash = path.find_last_of('/');
      target = slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
    path = target;
  }
  return std::nullopt;
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes all bytes at the offset, as far as the (simulated) disk holds them; the count written,
// or -1 with errno for a failure that is not a full disk.
ssize_t write_all_at(int fd, std::string_view bytes, std::uint64_t offset, bool counts) {
  DosFault fault = dos_next_operation(true);
  if (fault == DosFault::eio) {
    errno = EIO;
    return -1;
  }
  std::size_t allowed = bytes.size();
  if (fault == DosFault::tear || fault == DosFault::full) allowed = bytes.size() / 2;
  if (counts && dos_disk.disk_bytes_left && *dos_disk.disk_bytes_left < allowed) {
    allowed = static_cast<std::size_t>(*dos_disk.disk_bytes_left);
  }
  std::size_t done = 0;
  while (done < allowed) {
    ssize_t n =
        ::pwrite(fd, bytes.data() + done, allowed - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && dos_disk_is_full(errno)) break;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (counts && dos_disk.disk_bytes_left) *dos_disk.disk_bytes_left -= done;
  if (fault == DosFault::tear) dos_kill_self();
  return static_cast<ssize_t>(done);
}

// fsync as a counted operation, so that a fault can strike it.
int sync_file(int fd) {
  if (DosFault fault = dos_next_operation(false); fault != DosFault::none) {
    errno = dos_fault_errno(fault);
    return -1;
  }
  return ::fsync(fd);
}

// ftruncate as a counted operation, so that a fault can strike the cut of a shorter rewrite.
int cut_file(int fd, std::uint64_t size) {
  if (DosFault fault = dos_next_operation(false); fault != DosFault::none) {
    errno = dos_fault_errno(fault);
    return -1;
  }
  return ::ftruncate(fd, static_cast<off_t>(size));
}

// The in-place way: nothing is renamed, so name, link, mode, owner and hard links all stay.
DosResult rewrite_in_place(const std::string& target, std::string_view bytes) {
  // Non-blocking, so a pipe with no reader in the file's place cannot hang the door.
  int fd = dos_open_descriptor(target, O_WRONLY | O_NONBLOCK);
  if (fd < 0) return {0, dos_error_from_errno(errno)};
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return {0, dos_error_from_errno(e)};
  }
  bool plain = S_ISREG(st.st_mode);
  auto old_size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t growth = plain && bytes.size() > old_size ? bytes.size() - old_size : 0;
  if (growth > 0) {
    // Reserve what the file grows by before a byte of it changes, so a full disk refuses the
    // rewrite while the old contents are still whole.
    bool full = dos_disk.disk_bytes_left && *dos_disk.disk_bytes_left < growth;
    if (!full && ::fallocate(fd, 0, 0, static_cast<off_t>(bytes.size())) != 0) {
      full = dos_disk_is_full(errno);
    }
    if (full) {
      if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) != old_size) {
        static_cast<void>(::ftruncate(fd, static_cast<off_t>(old_size)));
      }
      ::close(fd);
      return {0, kDosOk};
    }
    if (dos_disk.disk_bytes_left) *dos_disk.disk_bytes_left -= growth;
  }
  ssize_t wrote = write_all_at(fd, bytes, 0, false);
  int e = errno;
  if (wrote == static_cast<ssize_t>(bytes.size()) && plain && bytes.size() < old_size &&
      cut_file(fd, bytes.size()) != 0) {
    e = errno;
    wrote = -1;
  }
  if (wrote >= 0 && plain && sync_file(fd) != 0) {
    e = errno;
    wrote = dos_disk_is_full(e) ? 0 : -1;
  }
  ::close(fd);
  if (wrote < 0) return {0, dos_error_from_errno(e)};
  return {static_cast<std::uint32_t>(wrote), kDosOk};
}

enum class ScratchOutcome : std::uint8_t { kReplaced, kDiskFull, kFailed, kUseInPlace };

struct ScratchResult {
  ScratchOutcome outcome = ScratchOutcome::kFailed;
  std::uint32_t written = 0;
  int error = kDosOk;
};

bool entry_refused(int e) {
  return e == EACCES || e == EPERM || e == EROFS;
}

// A new entry beside the target that no one else uses: <name>.<process>-<serial>.tmp.
// platform_dos_remove_stale_scratch_files reads the same pattern.
int create_scratch(const std::string& target, std::string& scratch) {
  if (dos_disk.refuse_new_entries) {
    errno = EACCES;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    scratch = target + "." + std::to_string(::getpid()) + "-" +
              std::to_string(dos_disk.scratch_serial++) + ".tmp";
    int fd = dos_open_descriptor(scratch, O_WRONLY | O_CREAT | O_EXCL);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The scratch way. `found` holds the target's entry when it exists.
ScratchResult replace_through_scratch(const std::string& target, std::string_view bytes,
                                      const struct stat* found) {
  std::string scratch;
  int fd = create_scratch(target, scratch);
  if (fd < 0) {
    int e = errno;
    if (found && entry_refused(e)) return {ScratchOutcome::kUseInPlace};
    if (dos_disk_is_full(e)) return {ScratchOutcome::kDiskFull};
    // Only a link can lead here to a directory that is not there.
    int code = e == ENOENT ? kDosPathNotFound : dos_error_from_errno(e);
    return {ScratchOutcome::kFailed, 0, code};
  }
  auto discard = [&](ScratchResult result) {
    if (fd >= 0) ::close(fd);
    ::unlink(scratch.c_str());
    return result;
  };
  if (found) {
    // The owner first: changing it clears the set-id bits that the mode then puts back.
    struct stat mine;
    if (::fstat(fd, &mine) != 0) return discard({ScratchOutcome::kUseInPlace});
    if ((mine.st_uid != found->st_uid || mine.st_gid != found->st_gid) &&
        ::fchown(fd, found->st_uid, found->st_gid) != 0) {
      return discard({ScratchOutcome::kUseInPlace});
    }
    if (::fchmod(fd, found->st_mode & 07777) != 0) return discard({ScratchOutcome::kUseInPlace});
  }
  ssize_t wrote = write_all_at(fd, bytes, 0, true);
  if (wrote < 0) return discard({ScratchOutcome::kFailed, 0, dos_error_from_errno(errno)});
  if (static_cast<std::size_t>(wrote) < bytes.size()) {
    return discard({ScratchOutcome::kDiskFull, static_cast<std::uint32_t>(wrote)});
  }
  if (sync_file(fd) != 0) {
    int e = errno;
    if (dos_disk_is_full(e)) return discard({ScratchOutcome::kDiskFull});
    return discard({ScratchOutcome::kFailed, 0, dos_error_from_errno(e)});
  }
  ::close(fd);
  fd = -1;
  if (DosFault fault = dos_next_operation(false); fault != DosFault::none) {
    errno = dos_fault_errno(fault);
    return discard({ScratchOutcome::kFailed, 0, dos_error_from_errno(errno)});
  }
  if (::rename(scratch.c_str(), target.c_str()) != 0) {
    int e = errno;
    // A sticky directory lets no one but the owner replace the entry.
    if (found && entry_refused(e)) return discard({ScratchOutcome::kUseInPlace});
    return discard({ScratchOutcome::kFailed, 0, dos_error_from_errno(e)});
  }
  dos_sync_directory(directory_of(target));
  return {ScratchOutcome::kReplaced, static_cast<std::uint32_t>(bytes.size())};
}

}  // namespace

DosResult platform_dos_replace_file(std::string_view name, std::string_view bytes) {
  dos_take_settings();
  ResolvedName r = platform_dos_resolve_name(name);
  if (r.error) return {0, r.error};
  if (r.is_directory || dos_disk.read_only) return {0, kDosAccessDenied};
  std::optional<std::string> target = follow_links(r.path);
  if (!target) return {0, kDosPathNotFound};
  struct stat st;
  bool exists = ::stat(target->c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return {0, dos_error_from_errno(errno)};
  if (exists) {
    if (S_ISDIR(st.st_mode)) return {0, kDosAccessDenied};
    // A file that may not be written is refused, as DOS refuses to create over it; the
    // rename would otherwise get round its read-only mode.
    if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) {
      return {0, dos_error_from_errno(errno)};
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return rewrite_in_place(*target, bytes);
  }
  ScratchResult result = replace_through_scratch(*target, bytes, exists ? &st : nullptr);
  switch (result.outcome) {
    case ScratchOutcome::kReplaced:
    case ScratchOutcome::kDiskFull:
      return {result.written, kDosOk};
    case ScratchOutcome::kFailed:
      return {0, result.error};
    case ScratchOutcome::kUseInPlace:
      break;
  }
  return rewrite_in_place(*target, bytes);
}

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && s.size() <= 9 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process of a scratch entry "<base>.<pid>-<serial>.tmp", or 0 when the entry is not one.
pid_t scratch_process(std::string_view entry, std::string_view base) {
  constexpr std::string_view kTail = ".tmp";
  if (entry.size() <= base.size() + 1 + kTail.size() || !entry.starts_with(base) ||
      entry[base.size()] != '.' || !entry.ends_with(kTail)) {
    return 0;
  }
  std::string_view middle =
      entry.substr(base.size() + 1, entry.size() - base.size() - 1 - kTail.size());
  std::size_t dash = middle.find('-');
  if (dash == std::string_view::npos || !all_digits(middle.substr(0, dash)) ||
      !all_digits(middle.substr(dash + 1))) {
    return 0;
  }
  return static_cast<pid_t>(std::stol(std::string(middle.substr(0, dash))));
}

bool process_gone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

int platform_dos_remove_stale_scratch_files(std::string_view name) {
  ResolvedName r = platform_dos_resolve_name(name);
  if (r.error || r.is_directory) return 0;
  std::optional<std::string> target = follow_links(r.path);
  if (!target) return 0;
  std::string directory = directory_of(*target);
  std::string base = target->substr(
      target->find_last_of('/') == std::string::npos ? 0 : target->find_last_of('/') + 1);
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (dirent* entry = ::readdir(dir)) {
    pid_t pid = scratch_process(entry->d_name, base);
    if (pid <= 0 || !process_gone(pid)) continue;
    if (::unlinkat(dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

void platform_dos_files_refuse_new_entries_for_test(bool refuse) {
  dos_disk.refuse_new_entries = refuse;
}
