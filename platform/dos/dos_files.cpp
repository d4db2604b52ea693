/*
 * Maps small integer DOS handles onto host descriptors through one static table, and turns host
 * failures into DOS error codes. Open and create resolve the name, reserve a free slot, open the
 * descriptor and fill the slot; later calls look the slot up again by handle. The position is kept
 * in the slot and passed to pread and pwrite, so the kernel's own file offset plays no part. Locks
 * are held twice, in the kernel against other handles and in the slot against overlaps within the
 * same handle. Writes, commits and renames first pass through the fault hook, which can make them
 * fail.
 */
#include "platform/dos/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/dos/dos_host.h"
#include "platform/dos/dos_names.h"

namespace {

// The bytes from offset up to, but not including, offset + length. Both are 64 bits wide, so the
// sum of two 32-bit DOS values cannot wrap.
struct LockedRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// One slot of the handle table. It owns fd while in_use is set, and locks mirrors the ranges this
// handle has locked in the kernel. A default-constructed value is a free slot.
struct OpenFile {
  bool in_use = false;
  int fd = -1;
  std::uint8_t access = kDosAccessRead;  // what DOS granted: 0 read, 1 write, 2 both
  bool host_writable = false;            // the descriptor itself can write (exclusive locks)
  std::uint64_t position = 0;
  std::vector<LockedRange> locks;
  std::string created_in;  // the directory of a file created through this handle, until committed
};

struct DosFilesState {
  std::array<OpenFile, kDosMaxHandles> handles;
  StdoutWriter stdout_writer = nullptr;
};
DosFilesState state;

// ---- handles ----

bool is_standard_handle(int handle) {
  return handle >= 0 && handle < kDosFirstFileHandle;
}

// Gives null for a standard handle, a number out of range or a free slot, so callers need only
// this one check. The pointer leads into the static table and stays usable, but closing the handle
// resets what it points to.
OpenFile* open_file(int handle) {
  if (handle < kDosFirstFileHandle || handle >= kDosMaxHandles) return nullptr;
  OpenFile& f = state.handles[static_cast<std::size_t>(handle)];
  return f.in_use ? &f : nullptr;
}

// Finds the lowest free slot without reserving it; the slot is taken only by install. Returns -1
// when all are in use.
int free_handle() {
  for (int h = kDosFirstFileHandle; h < kDosMaxHandles; ++h) {
    if (!state.handles[static_cast<std::size_t>(h)].in_use) return h;
  }
  return -1;
}

// Takes over fd. The slot is reset first so that no position, lock or pending directory of an
// earlier file carries over.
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
  // An empty created_in means nothing is pending, so a file in the current directory is recorded
  // as "." instead.
  state.handles[static_cast<std::size_t>(handle)].created_in = directory.empty() ? "." : directory;
  return r;
}

// Whether another handle (another open file description) holds a lock over any of the bytes.
bool locked_by_other(const OpenFile& f, std::uint64_t offset, std::uint64_t length) {
  // A length of 0 must stop here, because fcntl reads it as "to the end of the file" and would
  // report locks the caller never touches.
  if (length == 0 || !dos_share_loaded()) return false;
  struct flock probe = {};
  // Probing for a write lock finds shared locks as well as exclusive ones. The handle's own locks
  // do not show up, as they belong to the same open file description.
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
  // Only the low three bits select the access: mode 0x42 gives 2, read and write. The sharing bits
  // are dropped.
  std::uint8_t access = mode & 0x07;
  if (access > kDosAccessReadWrite) return {0, kDosInvalidAccessCode};
  ResolvedName r = platform_dos_resolve_name(name);
  if (r.error) return {0, r.error};
  if (!r.exists) return {0, kDosFileNotFound};
  if (r.is_directory) return {0, kDosAccessDenied};
  int handle = free_handle();
  if (handle < 0) return {0, kDosTooManyOpenFiles};
  // Read-write underneath when the host allows it, so that any handle can take locks.
  int fd = dos_open_descriptor(r.path, O_RDWR);
  bool host_writable = fd >= 0;
  // Retried with just the access DOS asked for, and only when the refusal concerns write
  // permission. A caller that wants both has nothing narrower to fall back on.
  if (fd < 0 && access != kDosAccessReadWrite &&
      (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)) {
    fd = dos_open_descriptor(r.path, access == kDosAccessRead ? O_RDONLY : O_WRONLY);
    host_writable = access == kDosAccessWrite;
  }
  if (fd < 0) return {0, dos_error_from_errno(errno)};
  return install(handle, fd, access, host_writable);
}

DosResult platform_dos_create(std::string_view name) {
  ResolvedName r = platform_dos_resolve_name(name);
  if (r.error) return {0, r.error};
  if (r.is_directory) return {0, kDosAccessDenied};
  // The slot is found before the open, since O_TRUNC would otherwise empty an existing file and
  // then leave no handle to return.
  int handle = free_handle();
  if (handle < 0) return {0, kDosTooManyOpenFiles};
  int fd = dos_open_descriptor(r.path, O_RDWR | O_CREAT | O_TRUNC);
  if (fd < 0) return {0, dos_error_from_errno(errno)};
  return install_created(handle, fd, r.directory);
}

DosResult platform_dos_create_new(std::string_view name) {
  ResolvedName r = platform_dos_resolve_name(name);
  if (r.error) return {0, r.error};
  if (r.exists) return {0, kDosFileExists};
  int handle = free_handle();
  if (handle < 0) return {0, kDosTooManyOpenFiles};
  // O_EXCL makes the host refuse a file that appeared after the name was resolved; that case gives
  // the same error 80 as the check above.
  int fd = dos_open_descriptor(r.path, O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0) return {0, errno == EEXIST ? kDosFileExists : dos_error_from_errno(errno)};
  return install_created(handle, fd, r.directory);
}

DosResult platform_dos_read(int handle, void* buffer, std::size_t count) {
  if (is_standard_handle(handle)) return {0, kDosOk};
  OpenFile* f = open_file(handle);
  if (!f) return {0, kDosInvalidHandle};
  if (f->access == kDosAccessWrite) return {0, kDosAccessDenied};
  // The whole requested range is tested, even the part past the end of the file, so a lock there
  // refuses the read as well.
  if (locked_by_other(*f, f->position, count)) return {0, kDosAccessDenied};
  std::size_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  // Short reads are repeated until count is reached or the file ends. An error after some bytes
  // have arrived ends the loop with a short count, so the position still matches what the caller
  // received.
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

namespace {

// A write through a file handle. Out of line, so that a write to the console (every line the
// caller is sent is also written there) saves no registers for it.
[[gnu::noinline]] DosResult write_to_file(int handle, const void* bytes, std::size_t count) {
  OpenFile* f = open_file(handle);
  if (!f) return {0, kDosInvalidHandle};
  if (f->access == kDosAccessRead) return {0, kDosAccessDenied};
  // Comes after the handle and access checks, so a write refused by those is not counted as an
  // operation.
  DosFault fault = dos_next_operation(count > 0);
  if (fault == DosFault::eio || (fault == DosFault::full && count == 0)) {
    return {0, dos_error_from_errno(dos_fault_errno(fault))};
  }
  if (count == 0) {
    // DOS: a write of no bytes cuts (or extends) the file at the position.
    if (::ftruncate(f->fd, static_cast<off_t>(f->position)) != 0) {
      return {0, dos_error_from_errno(errno)};
    }
    return {0, kDosOk};
  }
  if (locked_by_other(*f, f->position, count)) return {0, kDosAccessDenied};
  dos_take_settings();
  std::size_t allowed = count;
  // A full disk refuses new clusters only: bytes written over the file's own need no room.
  std::uint64_t file_end = 0;
  // Example: a 100-byte file, position 90, 30 bytes to write and 5 left on the disk. 10 bytes lie
  // within the file, the other 20 exceed the 5, so 15 are allowed.
  if (dos_disk.disk_bytes_left) {
    struct stat st {};
    if (::fstat(f->fd, &st) == 0) file_end = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t within = file_end > f->position ? file_end - f->position : 0;
    // The first test also keeps the unsigned subtraction in the second from wrapping.
    if (within < allowed && *dos_disk.disk_bytes_left < allowed - within) {
      allowed = static_cast<std::size_t>(within + *dos_disk.disk_bytes_left);
    }
  }
  // Half is rounded down, so a 7-byte write keeps at most 3 bytes. A tighter disk limit still
  // wins.
  if (fault == DosFault::tear || fault == DosFault::full) allowed = std::min(allowed, count / 2);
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
  // Only growth is charged. In the example above the write ends at 105 in a file of 100, so 5
  // bytes are taken off, and overwriting costs nothing.
  if (dos_disk.disk_bytes_left && f->position + done > file_end) {
    *dos_disk.disk_bytes_left -=
        f->position + done - std::max<std::uint64_t>(file_end, f->position);
  }
  if (fault == DosFault::tear) dos_kill_self();
  f->position += done;
  return {static_cast<std::uint32_t>(done), kDosOk};
}

}  // namespace

DosResult platform_dos_write(int handle, const void* bytes, std::size_t count) {
  // The full count is reported even when no writer is set, so discarded output looks written to
  // the caller.
  if (handle == 1 || handle == 2) {
    write_to_console(bytes, count);
    return {static_cast<std::uint32_t>(count), kDosOk};
  }
  if (is_standard_handle(handle)) return {static_cast<std::uint32_t>(count), kDosOk};
  return write_to_file(handle, bytes, count);
}

// Only changes the stored number; the file is not touched, and a position past its end is
// accepted. From the start, an offset of -1 means 4294967295, the highest position allowed. From
// the current position it means one byte back.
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
  // Checked in 64 bits before storing, so a refused seek leaves the position unchanged: 10 back
  // from position 4 gives -6 and error 1.
  if (target < 0 || target > static_cast<std::int64_t>(UINT32_MAX)) {
    return {0, kDosInvalidFunction};
  }
  f->position = static_cast<std::uint64_t>(target);
  return {static_cast<std::uint32_t>(target), kDosOk};
}

int platform_dos_commit(int handle) {
  if (is_standard_handle(handle)) return kDosOk;
  OpenFile* f = open_file(handle);
  if (!f) return kDosInvalidHandle;
  if (DosFault fault = dos_next_operation(false); fault != DosFault::none) {
    return dos_error_from_errno(dos_fault_errno(fault));
  }
  int result;
  do {
    result = ::fsync(f->fd);
  } while (result != 0 && errno == EINTR);
  // A descriptor that cannot be synced (read-only underneath, a pipe) has nothing to commit.
  if (result != 0 && errno != EINVAL && errno != EBADF) return dos_error_from_errno(errno);
  // Done after the file's own sync and just once: clearing the name spares later commits the
  // directory sync.
  if (!f->created_in.empty()) {
    dos_sync_directory(f->created_in);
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
  ResolvedName r = platform_dos_resolve_name(name);
  if (r.error) return r.error;
  if (!r.exists) return kDosFileNotFound;
  if (r.is_directory) return kDosAccessDenied;
  // The flag has to be tested here because unlink goes straight to the host.
  if (dos_disk.read_only) return kDosAccessDenied;
  if (::unlink(r.path.c_str()) != 0) return dos_error_from_errno(errno);
  return kDosOk;
}

int platform_dos_rename(std::string_view old_name, std::string_view new_name) {
  platform_dos_forget_folded_directories();
  ResolvedName from = platform_dos_resolve_name(old_name);
  if (from.error) return from.error;
  if (!from.exists) return kDosFileNotFound;
  ResolvedName to = platform_dos_resolve_name(new_name);
  if (to.error) return to.error;
  // Both refusals come before the fault hook, so a rename turned down here does not use up an
  // operation.
  if (to.exists || dos_disk.read_only) return kDosAccessDenied;
  if (DosFault fault = dos_next_operation(false); fault != DosFault::none) {
    return dos_error_from_errno(dos_fault_errno(fault));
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

int platform_dos_lock(int handle, std::uint32_t offset, std::uint32_t length, bool unlock) {
  if (!dos_share_loaded()) return kDosInvalidFunction;
  if (is_standard_handle(handle)) return kDosInvalidFunction;
  OpenFile* f = open_file(handle);
  if (!f) return kDosInvalidHandle;
  if (length == 0) return kDosOk;
  std::uint64_t start = offset;
  // Summed in 64 bits, so a range reaching past 4 GB keeps its true end.
  std::uint64_t end = start + length;
  struct flock fl = {};
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  if (unlock) {
    for (std::size_t i = 0; i < f->locks.size(); ++i) {
      // Only an exact match is released. With 100 to 109 locked, unlocking 100 to 104 gives error
      // 33 and leaves the lock whole.
      if (f->locks[i].offset != start || f->locks[i].length != length) continue;
      fl.l_type = F_UNLCK;
      // The kernel goes first, so if it fails the range stays listed and can be unlocked again.
      if (::fcntl(f->fd, F_OFD_SETLK, &fl) != 0) return dos_error_from_errno(errno);
      f->locks.erase(f->locks.begin() + static_cast<std::ptrdiff_t>(i));
      return kDosOk;
    }
    return kDosLockViolation;
  }
  // The kernel sees no conflict between locks of one open file description, so overlaps within the
  // handle are caught here. With 100 to 109 held, a lock starting at 105 is refused and one
  // starting at 110 passes.
  for (const LockedRange& held : f->locks) {
    if (start < held.offset + held.length && held.offset < end) return kDosLockViolation;
  }
  // A descriptor the host opened read-only can only take a shared lock.
  fl.l_type = f->host_writable ? F_WRLCK : F_RDLCK;
  if (::fcntl(f->fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EAGAIN || errno == EACCES) return kDosLockViolation;
    return dos_error_from_errno(errno);
  }
  // Recorded only once the kernel has granted the lock, so the list never names a range that is
  // not held.
  f->locks.push_back({start, length});
  return kDosOk;
}

void platform_set_stdout_writer(StdoutWriter writer) {
  state.stdout_writer = writer;
}

std::string platform_dos_current_directory() {
  std::array<char, PATH_MAX> buffer{};
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "";
  return buffer.data();
}

// The directory is changed for the whole process, so relative host paths used anywhere in it
// follow.
int platform_dos_change_directory(std::string_view name) {
  platform_dos_forget_folded_directories();
  ResolvedName r = platform_dos_resolve_name(name);
  if (r.error) return r.error;
  if (!r.exists || !r.is_directory) return kDosPathNotFound;
  if (::chdir(r.path.c_str()) != 0) {
    return errno == EACCES ? kDosAccessDenied : kDosPathNotFound;
  }
  return kDosOk;
}

void platform_dos_files_reset() {
  platform_dos_forget_remembered_directories();
  // Slots that are already free merely return error 6, which is ignored here. The stdout writer is
  // left in place.
  for (int h = kDosFirstFileHandle; h < kDosMaxHandles; ++h) platform_dos_close(h);
  dos_disk.settings_taken = false;
  dos_disk.disk_bytes_left.reset();
  dos_disk.refuse_new_entries = false;
  dos_disk.read_only = false;
}

void platform_dos_files_read_only_for_test(bool read_only) {
  dos_disk.read_only = read_only;
}
