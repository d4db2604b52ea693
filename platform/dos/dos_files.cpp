#include "platform/dos/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/environment.h"

namespace {

struct LockedRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct OpenFile {
  bool in_use = false;
  int fd = -1;
  std::uint8_t access = kDosAccessRead;  // what DOS granted: 0 read, 1 write, 2 both
  bool host_writable = false;            // the descriptor itself can write (exclusive locks)
  std::uint64_t position = 0;
  std::vector<LockedRange> locks;
  std::string created_in;  // the directory of a file created through this handle, until committed
};

// What LTL_FAULT_AT makes of the operation it names.
enum class Fault : std::uint8_t { none, kill, tear, full, eio };

struct DosFilesState {
  std::array<OpenFile, kDosMaxHandles> handles;
  StdoutWriter stdout_writer = nullptr;
  bool settings_taken = false;
  bool share_loaded = true;                      // LTL_NO_SHARE=1 takes SHARE away
  std::optional<std::uint64_t> disk_bytes_left;  // LTL_DISK_LIMIT: what the "disk" still holds
  bool refuse_new_entries = false;               // test hook: every directory is unwritable
  unsigned scratch_serial = 0;                   // keeps scratch names of one process apart
  bool read_only = false;                        // test hook: everything as on a read-only mount
  std::uint64_t fault_at = 0;                    // LTL_FAULT_AT: the operation struck (0: none)
  Fault fault = Fault::none;
  std::uint64_t operations = 0;  // writes, commits and renames of file data so far
};

DosFilesState state;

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

// LTL_FAULT_AT=N:kill, N:tear, N:full or N:eio; anything else strikes nothing.
void take_fault_setting() {
  state.fault_at = 0;
  state.fault = Fault::none;
  state.operations = 0;
  auto setting = platform_getenv("LTL_FAULT_AT");
  if (!setting) return;
  std::size_t colon = setting->find(':');
  if (colon == std::string::npos || colon == 0) return;
  std::string number = setting->substr(0, colon);
  std::string what = setting->substr(colon + 1);
  char* end = nullptr;
  unsigned long long n = std::strtoull(number.c_str(), &end, 10);
  if (!end || *end != '\0' || n == 0) return;
  static constexpr std::pair<const char*, Fault> kFaults[] = {
      {"kill", Fault::kill}, {"tear", Fault::tear}, {"full", Fault::full}, {"eio", Fault::eio}};
  for (const auto& [name, fault] : kFaults) {
    if (what == name) {
      state.fault_at = n;
      state.fault = fault;
    }
  }
}

void take_settings() {
  if (state.settings_taken) return;
  state.settings_taken = true;
  auto no_share = platform_getenv("LTL_NO_SHARE");
  state.share_loaded = !(no_share && *no_share == "1");
  state.disk_bytes_left.reset();
  if (auto limit = platform_getenv("LTL_DISK_LIMIT"); limit && !limit->empty()) {
    char* end = nullptr;
    unsigned long long n = std::strtoull(limit->c_str(), &end, 10);
    if (end && *end == '\0') state.disk_bytes_left = n;
  }
  take_fault_setting();
}

[[noreturn]] void kill_self() {
  ::kill(::getpid(), SIGKILL);
  for (;;) ::pause();
}

// Counts one operation that changes file data and gives the fault that strikes it, if any. A
// kill does not come back; a tear comes back only for a write, which must then kill itself
// once half of it is written.
Fault next_operation(bool is_write) {
  take_settings();
  if (state.fault_at == 0 || ++state.operations != state.fault_at) return Fault::none;
  if (state.fault == Fault::kill || (state.fault == Fault::tear && !is_write)) kill_self();
  return state.fault;
}

// The errno a struck operation fails with: a full disk or an I/O error.
int fault_errno(Fault fault) {
  return fault == Fault::full ? ENOSPC : EIO;
}

bool share_loaded() {
  take_settings();
  return state.share_loaded;
}

// ---- names ----

struct ResolvedName {
  int error = kDosOk;
  std::string path;     // host path; for a missing last component, that component as written
  bool exists = false;  // the path names an existing entry
  bool is_directory = false;
  std::string directory;  // the resolved directory that holds the last component
  std::string last;       // the last component as written (may hold wildcards)
};

std::string join(const std::string& dir, std::string_view component) {
  if (dir.empty()) return std::string(component);
  if (dir.back() == '/') return dir + std::string(component);
  return dir + "/" + std::string(component);
}

bool stat_path(const std::string& path, struct stat& st) {
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0;
}

// Looks in dir for an entry whose name matches component without regard to ASCII case;
// the smallest such name wins so the choice does not depend on directory order.
std::optional<std::string> find_folded(const std::string& dir, std::string_view component,
                                       bool directories_only) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::string wanted(component);
  std::optional<std::string> best;
  while (dirent* entry = ::readdir(d)) {
    if (::strcasecmp(entry->d_name, wanted.c_str()) != 0) continue;
    std::string name = entry->d_name;
    if (directories_only) {
      struct stat st;
      if (!stat_path(join(dir, name), st) || !S_ISDIR(st.st_mode)) continue;
    }
    if (!best || name < *best) best = name;
  }
  ::closedir(d);
  return best;
}

// The name as the host writes it: cut at the first NUL (where DOS names end), slashes for
// backslashes.
std::string host_separators(std::string_view dos_name) {
  if (std::size_t nul = dos_name.find('\0'); nul != std::string_view::npos) {
    dos_name = dos_name.substr(0, nul);
  }
  std::string name(dos_name);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// Where the name starts: a drive letter's LTL_DRIVE_ directory, the root, or the current
// directory (empty). `rest` is left with the part after the drive.
int starting_directory(std::string_view name, std::string& dir, std::string_view& rest) {
  rest = name;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    char letter = static_cast<char>(name[0] & ~0x20);
    auto drive = platform_getenv(std::string("LTL_DRIVE_") + letter);
    if (!drive || drive->empty()) return kDosPathNotFound;
    dir = *drive;
    rest = name.substr(2);
  } else if (name[0] == '/') {
    dir = "/";
  }
  return kDosOk;
}

// The components between slashes; empty ones (doubled slashes) are dropped.
std::vector<std::string_view> split_components(std::string_view rest) {
  std::vector<std::string_view> components;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty()) components.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return components;
}

// Walks dir down through the directories named, each as written or else by a directory whose
// name differs only in case.
int enter_directories(std::string& dir, std::span<const std::string_view> directories) {
  for (std::string_view component : directories) {
    std::string candidate = join(dir, component);
    struct stat st;
    if (stat_path(candidate, st)) {
      if (!S_ISDIR(st.st_mode)) return kDosPathNotFound;
      dir = candidate;
      continue;
    }
    if (errno != ENOENT) return dos_error_from_errno(errno);
    auto folded = find_folded(dir, component, true);
    if (!folded) return kDosPathNotFound;
    dir = join(dir, *folded);
  }
  return kDosOk;
}

// Finds the last component in r.directory, as written or else by a name that differs only in
// case; a missing one keeps the name as written.
void find_last_component(ResolvedName& r) {
  r.path = join(r.directory, r.last);
  struct stat st;
  if (stat_path(r.path, st)) {
    r.exists = true;
    r.is_directory = S_ISDIR(st.st_mode);
    return;
  }
  if (auto folded = find_folded(r.directory, r.last, false)) {
    r.path = join(r.directory, *folded);
    if (stat_path(r.path, st)) {
      r.exists = true;
      r.is_directory = S_ISDIR(st.st_mode);
    }
  }
}

// A name that ends in a slash, or names only a drive or the root, is a directory itself.
void find_directory_itself(ResolvedName& r) {
  r.path = r.directory.empty() ? "." : r.directory;
  struct stat st;
  if (!stat_path(r.path, st)) {
    r.error = kDosPathNotFound;
    return;
  }
  r.exists = true;
  r.is_directory = S_ISDIR(st.st_mode);
}

ResolvedName resolve(std::string_view dos_name) {
  ResolvedName r;
  std::string name = host_separators(dos_name);
  if (name.empty()) {
    r.error = kDosPathNotFound;
    return r;
  }
  std::string_view rest;
  r.error = starting_directory(name, r.directory, rest);
  if (r.error != kDosOk) return r;
  std::vector<std::string_view> components = split_components(rest);
  bool names_directory = name.back() == '/' || components.empty();
  if (names_directory) components.emplace_back();
  r.error = enter_directories(
      r.directory, std::span<const std::string_view>(components).first(components.size() - 1));
  if (r.error != kDosOk) return r;
  r.last = std::string(components.back());
  if (names_directory) {
    find_directory_itself(r);
  } else {
    find_last_component(r);
  }
  return r;
}

bool has_wildcards(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

bool wildcard_matches(const std::string& pattern, const char* entry) {
  if (pattern == "*.*") return true;
  if (::fnmatch(pattern.c_str(), entry, FNM_CASEFOLD) == 0) return true;
  // "NAME.*" also matches NAME without an extension, as on DOS.
  if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
    std::string stem = pattern.substr(0, pattern.size() - 2);
    return ::fnmatch(stem.c_str(), entry, FNM_CASEFOLD) == 0;
  }
  return false;
}

bool any_entry_matches(const std::string& dir, const std::string& pattern) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* entry = ::readdir(d)) {
    std::string_view n = entry->d_name;
    if (n == "." || n == "..") continue;
    if (wildcard_matches(pattern, entry->d_name)) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// ---- handles ----

bool is_standard_handle(int handle) {
  return handle >= 0 && handle < kDosFirstFileHandle;
}

OpenFile* open_file(int handle) {
  if (handle < kDosFirstFileHandle || handle >= kDosMaxHandles) return nullptr;
  OpenFile& f = state.handles[static_cast<std::size_t>(handle)];
  return f.in_use ? &f : nullptr;
}

int free_handle() {
  for (int h = kDosFirstFileHandle; h < kDosMaxHandles; ++h) {
    if (!state.handles[static_cast<std::size_t>(h)].in_use) return h;
  }
  return -1;
}

int open_descriptor(const std::string& path, int flags) {
  if (state.read_only && (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0) {
    errno = EROFS;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

DosResult install(int handle, int fd, std::uint8_t access, bool host_writable) {
  OpenFile& f = state.handles[static_cast<std::size_t>(handle)];
  f = OpenFile{};
  f.in_use = true;
  f.fd = fd;
  f.access = access;
  f.host_writable = host_writable;
  return {static_cast<std::uint32_t>(handle), kDosOk};
}

// A new file: its directory entry is committed with the file's first commit.
DosResult install_created(int handle, int fd, const std::string& directory) {
  DosResult r = install(handle, fd, kDosAccessReadWrite, true);
  state.handles[static_cast<std::size_t>(handle)].created_in = directory.empty() ? "." : directory;
  return r;
}

// Whether another handle (another open file description) holds a lock over any of the bytes.
bool locked_by_other(const OpenFile& f, std::uint64_t offset, std::uint64_t length) {
  if (length == 0 || !share_loaded()) return false;
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = static_cast<off_t>(offset);
  probe.l_len = static_cast<off_t>(length);
  if (::fcntl(f.fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

void write_to_console(const void* bytes, std::size_t count) {
  if (state.stdout_writer && count > 0) {
    state.stdout_writer(std::string_view(static_cast<const char*>(bytes), count));
  }
}

}  // namespace

DosResult platform_dos_open(std::string_view name, std::uint8_t mode) {
  std::uint8_t access = mode & 0x07;
  if (access > kDosAccessReadWrite) return {0, kDosInvalidAccessCode};
  ResolvedName r = resolve(name);
  if (r.error) return {0, r.error};
  if (!r.exists) return {0, kDosFileNotFound};
  if (r.is_directory) return {0, kDosAccessDenied};
  int handle = free_handle();
  if (handle < 0) return {0, kDosTooManyOpenFiles};
  // Read-write underneath when the host allows it, so that any handle can take locks.
  int fd = open_descriptor(r.path, O_RDWR);
  bool host_writable = fd >= 0;
  if (fd < 0 && access != kDosAccessReadWrite &&
      (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)) {
    fd = open_descriptor(r.path, access == kDosAccessRead ? O_RDONLY : O_WRONLY);
    host_writable = access == kDosAccessWrite;
  }
  if (fd < 0) return {0, dos_error_from_errno(errno)};
  return install(handle, fd, access, host_writable);
}

DosResult platform_dos_create(std::string_view name) {
  ResolvedName r = resolve(name);
  if (r.error) return {0, r.error};
  if (r.is_directory) return {0, kDosAccessDenied};
  int handle = free_handle();
  if (handle < 0) return {0, kDosTooManyOpenFiles};
  int fd = open_descriptor(r.path, O_RDWR | O_CREAT | O_TRUNC);
  if (fd < 0) return {0, dos_error_from_errno(errno)};
  return install_created(handle, fd, r.directory);
}

DosResult platform_dos_create_new(std::string_view name) {
  ResolvedName r = resolve(name);
  if (r.error) return {0, r.error};
  if (r.exists) return {0, kDosFileExists};
  int handle = free_handle();
  if (handle < 0) return {0, kDosTooManyOpenFiles};
  int fd = open_descriptor(r.path, O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0) return {0, errno == EEXIST ? kDosFileExists : dos_error_from_errno(errno)};
  return install_created(handle, fd, r.directory);
}

DosResult platform_dos_read(int handle, void* buffer, std::size_t count) {
  if (is_standard_handle(handle)) return {0, kDosOk};
  OpenFile* f = open_file(handle);
  if (!f) return {0, kDosInvalidHandle};
  if (f->access == kDosAccessWrite) return {0, kDosAccessDenied};
  if (locked_by_other(*f, f->position, count)) return {0, kDosAccessDenied};
  std::size_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::pread(f->fd, bytes + done, count - done, static_cast<off_t>(f->position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (done > 0) break;
      return {0, dos_error_from_errno(errno)};
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  f->position += done;
  return {static_cast<std::uint32_t>(done), kDosOk};
}

DosResult platform_dos_write(int handle, const void* bytes, std::size_t count) {
  if (handle == 1 || handle == 2) {
    write_to_console(bytes, count);
    return {static_cast<std::uint32_t>(count), kDosOk};
  }
  if (is_standard_handle(handle)) return {static_cast<std::uint32_t>(count), kDosOk};
  OpenFile* f = open_file(handle);
  if (!f) return {0, kDosInvalidHandle};
  if (f->access == kDosAccessRead) return {0, kDosAccessDenied};
  Fault fault = next_operation(count > 0);
  if (fault == Fault::eio || (fault == Fault::full && count == 0)) {
    return {0, dos_error_from_errno(fault_errno(fault))};
  }
  if (count == 0) {
    // DOS: a write of no bytes cuts (or extends) the file at the position.
    if (::ftruncate(f->fd, static_cast<off_t>(f->position)) != 0) {
      return {0, dos_error_from_errno(errno)};
    }
    return {0, kDosOk};
  }
  if (locked_by_other(*f, f->position, count)) return {0, kDosAccessDenied};
  take_settings();
  std::size_t allowed = count;
  // A full disk refuses new clusters only: bytes written over the file's own need no room.
  std::uint64_t file_end = 0;
  if (state.disk_bytes_left) {
    struct stat st {};
    if (::fstat(f->fd, &st) == 0) file_end = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t within = file_end > f->position ? file_end - f->position : 0;
    if (within < allowed && *state.disk_bytes_left < allowed - within) {
      allowed = static_cast<std::size_t>(within + *state.disk_bytes_left);
    }
  }
  if (fault == Fault::tear || fault == Fault::full) allowed = std::min(allowed, count / 2);
  std::size_t done = 0;
  auto* data = static_cast<const char*>(bytes);
  while (done < allowed) {
    ssize_t n =
        ::pwrite(f->fd, data + done, allowed - done, static_cast<off_t>(f->position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSPC) break;  // a full disk: a short count, not an error
    if (n < 0) {
      if (done > 0) break;
      return {0, dos_error_from_errno(errno)};
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (state.disk_bytes_left && f->position + done > file_end) {
    *state.disk_bytes_left -= f->position + done - std::max<std::uint64_t>(file_end, f->position);
  }
  if (fault == Fault::tear) kill_self();
  f->position += done;
  return {static_cast<std::uint32_t>(done), kDosOk};
}

DosResult platform_dos_seek(int handle, std::int32_t offset, int method) {
  if (is_standard_handle(handle)) return {0, kDosOk};
  OpenFile* f = open_file(handle);
  if (!f) return {0, kDosInvalidHandle};
  std::int64_t base;
  std::int64_t delta = offset;
  switch (method) {
    case kDosSeekFromStart:
      base = 0;
      delta = static_cast<std::uint32_t>(offset);  // from the start the offset is unsigned
      break;
    case kDosSeekFromCurrent:
      base = static_cast<std::int64_t>(f->position);
      break;
    case kDosSeekFromEnd: {
      struct stat st;
      if (::fstat(f->fd, &st) != 0) return {0, dos_error_from_errno(errno)};
      base = st.st_size;
      break;
    }
    default:
      return {0, kDosInvalidFunction};
  }
  std::int64_t target = base + delta;
  if (target < 0 || target > static_cast<std::int64_t>(UINT32_MAX)) {
    return {0, kDosInvalidFunction};
  }
  f->position = static_cast<std::uint64_t>(target);
  return {static_cast<std::uint32_t>(target), kDosOk};
}

namespace {

void sync_directory(const std::string& dir);

}  // namespace

int platform_dos_commit(int handle) {
  if (is_standard_handle(handle)) return kDosOk;
  OpenFile* f = open_file(handle);
  if (!f) return kDosInvalidHandle;
  if (Fault fault = next_operation(false); fault != Fault::none) {
    return dos_error_from_errno(fault_errno(fault));
  }
  int result;
  do {
    result = ::fsync(f->fd);
  } while (result != 0 && errno == EINTR);
  // A descriptor that cannot be synced (read-only underneath, a pipe) has nothing to commit.
  if (result != 0 && errno != EINVAL && errno != EBADF) return dos_error_from_errno(errno);
  if (!f->created_in.empty()) {
    sync_directory(f->created_in);
    f->created_in.clear();
  }
  return kDosOk;
}

int platform_dos_close(int handle) {
  if (is_standard_handle(handle)) return kDosOk;
  OpenFile* f = open_file(handle);
  if (!f) return kDosInvalidHandle;
  ::close(f->fd);  // drops this handle's locks with its open file description
  *f = OpenFile{};
  return kDosOk;
}

int platform_dos_delete(std::string_view name) {
  ResolvedName r = resolve(name);
  if (r.error) return r.error;
  if (!r.exists) return kDosFileNotFound;
  if (r.is_directory) return kDosAccessDenied;
  if (state.read_only) return kDosAccessDenied;
  if (::unlink(r.path.c_str()) != 0) return dos_error_from_errno(errno);
  return kDosOk;
}

int platform_dos_rename(std::string_view old_name, std::string_view new_name) {
  ResolvedName from = resolve(old_name);
  if (from.error) return from.error;
  if (!from.exists) return kDosFileNotFound;
  ResolvedName to = resolve(new_name);
  if (to.error) return to.error;
  if (to.exists || state.read_only) return kDosAccessDenied;
  if (Fault fault = next_operation(false); fault != Fault::none) {
    return dos_error_from_errno(fault_errno(fault));
  }
  // RENAME_NOREPLACE closes the gap between the check above and the rename.
  if (::renameat2(AT_FDCWD, from.path.c_str(), AT_FDCWD, to.path.c_str(), RENAME_NOREPLACE) == 0) {
    return kDosOk;
  }
  if (errno != EINVAL && errno != ENOSYS) return dos_error_from_errno(errno);
  // A file system without RENAME_NOREPLACE: a hard link refuses an existing target too.
  if (::link(from.path.c_str(), to.path.c_str()) != 0) return dos_error_from_errno(errno);
  ::unlink(from.path.c_str());
  return kDosOk;
}

namespace {

constexpr int kMaxLinkDepth = 40;  // as the host's own limit on links followed in a path

bool disk_is_full(int e) {
  return e == ENOSPC || e == EDQUOT;
}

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
  Fault fault = next_operation(true);
  if (fault == Fault::eio) {
    errno = EIO;
    return -1;
  }
  std::size_t allowed = bytes.size();
  if (fault == Fault::tear || fault == Fault::full) allowed = bytes.size() / 2;
  if (counts && state.disk_bytes_left && *state.disk_bytes_left < allowed) {
    allowed = static_cast<std::size_t>(*state.disk_bytes_left);
  }
  std::size_t done = 0;
  while (done < allowed) {
    ssize_t n =
        ::pwrite(fd, bytes.data() + done, allowed - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && disk_is_full(errno)) break;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (counts && state.disk_bytes_left) *state.disk_bytes_left -= done;
  if (fault == Fault::tear) kill_self();
  return static_cast<ssize_t>(done);
}

// fsync as a counted operation, so that a fault can strike it.
int sync_file(int fd) {
  if (Fault fault = next_operation(false); fault != Fault::none) {
    errno = fault_errno(fault);
    return -1;
  }
  return ::fsync(fd);
}

// ftruncate as a counted operation, so that a fault can strike the cut of a shorter rewrite.
int cut_file(int fd, std::uint64_t size) {
  if (Fault fault = next_operation(false); fault != Fault::none) {
    errno = fault_errno(fault);
    return -1;
  }
  return ::ftruncate(fd, static_cast<off_t>(size));
}

void sync_directory(const std::string& dir) {
  int fd = open_descriptor(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);  // the rename survives a crash; a directory that cannot be synced still has it
  ::close(fd);
}

// The in-place way: nothing is renamed, so name, link, mode, owner and hard links all stay.
DosResult rewrite_in_place(const std::string& target, std::string_view bytes) {
  // Non-blocking, so a pipe with no reader in the file's place cannot hang the door.
  int fd = open_descriptor(target, O_WRONLY | O_NONBLOCK);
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
    bool full = state.disk_bytes_left && *state.disk_bytes_left < growth;
    if (!full && ::fallocate(fd, 0, 0, static_cast<off_t>(bytes.size())) != 0) {
      full = disk_is_full(errno);
    }
    if (full) {
      if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) != old_size) {
        static_cast<void>(::ftruncate(fd, static_cast<off_t>(old_size)));
      }
      ::close(fd);
      return {0, kDosOk};
    }
    if (state.disk_bytes_left) *state.disk_bytes_left -= growth;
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
    wrote = disk_is_full(e) ? 0 : -1;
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
  if (state.refuse_new_entries) {
    errno = EACCES;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    scratch = target + "." + std::to_string(::getpid()) + "-" +
              std::to_string(state.scratch_serial++) + ".tmp";
    int fd = open_descriptor(scratch, O_WRONLY | O_CREAT | O_EXCL);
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
    if (disk_is_full(e)) return {ScratchOutcome::kDiskFull};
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
    if (disk_is_full(e)) return discard({ScratchOutcome::kDiskFull});
    return discard({ScratchOutcome::kFailed, 0, dos_error_from_errno(e)});
  }
  ::close(fd);
  fd = -1;
  if (Fault fault = next_operation(false); fault != Fault::none) {
    errno = fault_errno(fault);
    return discard({ScratchOutcome::kFailed, 0, dos_error_from_errno(errno)});
  }
  if (::rename(scratch.c_str(), target.c_str()) != 0) {
    int e = errno;
    // A sticky directory lets no one but the owner replace the entry.
    if (found && entry_refused(e)) return discard({ScratchOutcome::kUseInPlace});
    return discard({ScratchOutcome::kFailed, 0, dos_error_from_errno(e)});
  }
  sync_directory(directory_of(target));
  return {ScratchOutcome::kReplaced, static_cast<std::uint32_t>(bytes.size())};
}

}  // namespace

DosResult platform_dos_replace_file(std::string_view name, std::string_view bytes) {
  take_settings();
  ResolvedName r = resolve(name);
  if (r.error) return {0, r.error};
  if (r.is_directory || state.read_only) return {0, kDosAccessDenied};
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
  ResolvedName r = resolve(name);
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

bool platform_dos_exists(std::string_view name) {
  ResolvedName r = resolve(name);
  if (r.error) return false;
  if (has_wildcards(r.last)) return any_entry_matches(r.directory, r.last);
  return r.exists;
}

int platform_dos_lock(int handle, std::uint32_t offset, std::uint32_t length, bool unlock) {
  if (!share_loaded()) return kDosInvalidFunction;
  if (is_standard_handle(handle)) return kDosInvalidFunction;
  OpenFile* f = open_file(handle);
  if (!f) return kDosInvalidHandle;
  if (length == 0) return kDosOk;
  std::uint64_t start = offset;
  std::uint64_t end = start + length;
  struct flock fl = {};
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  if (unlock) {
    for (std::size_t i = 0; i < f->locks.size(); ++i) {
      if (f->locks[i].offset != start || f->locks[i].length != length) continue;
      fl.l_type = F_UNLCK;
      if (::fcntl(f->fd, F_OFD_SETLK, &fl) != 0) return dos_error_from_errno(errno);
      f->locks.erase(f->locks.begin() + static_cast<std::ptrdiff_t>(i));
      return kDosOk;
    }
    return kDosLockViolation;
  }
  for (const LockedRange& held : f->locks) {
    if (start < held.offset + held.length && held.offset < end) return kDosLockViolation;
  }
  // A descriptor the host opened read-only can only take a shared lock.
  fl.l_type = f->host_writable ? F_WRLCK : F_RDLCK;
  if (::fcntl(f->fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EAGAIN || errno == EACCES) return kDosLockViolation;
    return dos_error_from_errno(errno);
  }
  f->locks.push_back({start, length});
  return kDosOk;
}

void platform_set_stdout_writer(StdoutWriter writer) {
  state.stdout_writer = writer;
}

std::string platform_dos_host_path(std::string_view name) {
  ResolvedName r = resolve(name);
  if (r.error) return "";
  return r.path;
}

std::string platform_dos_current_directory() {
  std::array<char, PATH_MAX> buffer{};
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "";
  return buffer.data();
}

int platform_dos_change_directory(std::string_view name) {
  ResolvedName r = resolve(name);
  if (r.error) return r.error;
  if (!r.exists || !r.is_directory) return kDosPathNotFound;
  if (::chdir(r.path.c_str()) != 0) {
    return errno == EACCES ? kDosAccessDenied : kDosPathNotFound;
  }
  return kDosOk;
}

void platform_dos_files_reset() {
  for (int h = kDosFirstFileHandle; h < kDosMaxHandles; ++h) platform_dos_close(h);
  state.settings_taken = false;
  state.disk_bytes_left.reset();
  state.refuse_new_entries = false;
  state.read_only = false;
}

void platform_dos_files_read_only_for_test(bool read_only) {
  state.read_only = read_only;
}

void platform_dos_files_refuse_new_entries_for_test(bool refuse) {
  state.refuse_new_entries = refuse;
}
