// DOS file handles (INT 21h functions 3Ch-42h, 41h, 56h, 5Ch, 4Eh) on POSIX files.
//
// Contract:
//   Names resolve as platform/dos/dos_names.h tells.
//   Handles. 0 to 4 are the standard handles: 1 (standard output) and 2 (standard error, the
//   console too) send their bytes to the writer set by platform_set_stdout_writer (default:
//   discard); 0, 3 and 4 read nothing and swallow writes. Closing a standard handle succeeds
//   and leaves it usable. Opened files get the lowest free handle from 5 up to
//   kDosMaxHandles - 1; when none is free, error 4.
//   Sharing. Every open is deny-none, whatever sharing bits the mode byte carries. Files are
//   opened read-write underneath whenever the host permits it so that locks work from any
//   handle; the DOS access mode is enforced here: a read on a write-only handle or a write
//   on a read-only one gives error 5.
//   Locks (function 5Ch) are per handle: open-file-description locks, exclusive, so two
//   handles conflict even within one process. A lock over bytes that another handle has
//   locked, or one that overlaps a lock of the same handle, gives error 33; an unlock must
//   name exactly a range the handle locked (else error 33). A read or write that touches
//   bytes another handle has locked gives error 5 (SHARE's mandatory locking). A lock of
//   length 0 locks nothing and succeeds. With LTL_NO_SHARE=1 there is no SHARE: lock and
//   unlock give error 1 and reads and writes are never refused for locks. Closing a handle
//   drops its locks.
//   Full disk. A write that the disk cannot hold writes what fits and returns that count
//   with no error, as DOS does. LTL_DISK_LIMIT=N (bytes) makes the disk hold only N more
//   bytes of file data written by this process, so that a full disk can be provoked in tests.
//   Faults. LTL_FAULT_AT=N:what strikes the Nth operation of this process that changes file
//   data: a write (a write of 0 bytes, which cuts the file, included), a commit or a rename
//   (those inside platform_dos_replace_file, platform/dos/dos_replace.h, too, and the cut of a
//   file it rewrites in place to fewer bytes; the standard handles do not count). `kill` ends the
//   process with SIGKILL right there, before the operation; `tear` lets the first half of a write's
//   bytes reach the file and then kills (any other operation as kill); `full` is a full disk: a
//   write writes the first half of its bytes and returns that count, any other operation fails with
//   error 31; `eio` fails the operation with error 31 (an I/O error). So one driver can walk every
//   write of a call and check what is left on the disk. The settings are taken on first use (and
//   again after platform_dos_files_reset). Errors (errno mapped): 1 invalid function (bad seek
//   method, no SHARE), 2 file not found, 3 path not found, 4 too many open files, 5 access denied
//   (directory, read-only file, wrong access mode, locked range, rename onto an existing name), 6
//   invalid handle, 12 invalid access code (access above 2), 17 not the same device (rename across
//   host file systems), 33 lock violation, 80 file exists (create-new), 31 general failure
//   (anything else).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// DOS error codes used by the file services.
enum DosErrorCode : int {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidAccessCode = 12,
  kDosNotSameDevice = 17,
  kDosGeneralFailure = 31,
  kDosLockViolation = 33,
  kDosFileExists = 80,
};

// Access codes (low bits of the open mode) and the deny-none sharing bits.
constexpr std::uint8_t kDosAccessRead = 0;
constexpr std::uint8_t kDosAccessWrite = 1;
constexpr std::uint8_t kDosAccessReadWrite = 2;
constexpr std::uint8_t kDosShareDenyNone = 0x40;

// Seek methods of function 42h.
constexpr int kDosSeekFromStart = 0;
constexpr int kDosSeekFromCurrent = 1;
constexpr int kDosSeekFromEnd = 2;

constexpr int kDosStandardOutput = 1;
constexpr int kDosFirstFileHandle = 5;
constexpr int kDosMaxHandles = 255;

// The outcome of one DOS call: on success error is 0 and value is the handle, the byte
// count or the new position; on failure value is 0 and error the DOS error code.
struct DosResult {
  std::uint32_t value = 0;
  int error = 0;
  bool ok() const { return error == 0; }
};

// 3Dh: opens an existing file; mode = access (0 read, 1 write, 2 both) | sharing bits.
// A directory gives error 5.
DosResult platform_dos_open(std::string_view name, std::uint8_t mode);
// 3Ch: creates the file, or truncates an existing one; the handle has read-write access.
DosResult platform_dos_create(std::string_view name);
// 5Bh: creates a file that must not exist yet (error 80 when it does); read-write access.
DosResult platform_dos_create_new(std::string_view name);
// 3Fh: reads up to count bytes at the handle's position; value = bytes read (0 at the end).
DosResult platform_dos_read(int handle, void* buffer, std::size_t count);
// 40h: writes count bytes at the handle's position; value = bytes written, fewer than count
// (with no error) when the disk is full. A count of 0 cuts or extends the file to the
// position, as on DOS.
DosResult platform_dos_write(int handle, const void* bytes, std::size_t count);
// 42h: moves the position; value = the new position. From the start (method 0) the offset
// counts as unsigned 32 bits. A position before the start of the file, or beyond 4 GB,
// gives error 1 and leaves the position alone.
DosResult platform_dos_seek(int handle, std::int32_t offset, int method);
// 68h: commits what was written through the handle to the disk (fsync), so that it survives a
// power cut; a file created through the handle has its directory entry committed too. Errors:
// 6 invalid handle, 31 the disk could not take it.
int platform_dos_commit(int handle);
// 3Eh: closes the handle; error 6 for a handle that is not open.
int platform_dos_close(int handle);
// 41h: deletes a file; a directory gives error 5, a missing file error 2.
int platform_dos_delete(std::string_view name);
// 56h: renames or moves a file within one host file system; error 5 when the new name
// exists already (nothing is overwritten), 2 when the old name does not.
int platform_dos_rename(std::string_view old_name, std::string_view new_name);
// 5Ch: locks (unlock = false) or unlocks length bytes at offset for this handle.
int platform_dos_lock(int handle, std::uint32_t offset, std::uint32_t length, bool unlock);

// 47h: the current directory, as the absolute host path (names without a drive are host
// paths, so it is also the DOS name of the directory); "" when the host cannot tell (the
// directory was removed, for example).
std::string platform_dos_current_directory();
// 3Bh: makes the directory current. Errors: 3 path not found (missing, or not a directory),
// 5 access denied.
int platform_dos_change_directory(std::string_view name);

// Where the bytes written to handles 1 and 2 go; nullptr discards them.
using StdoutWriter = void (*)(std::string_view bytes);
void platform_set_stdout_writer(StdoutWriter writer);

// Makes every file and directory read-only, as on a read-only mount (which a root process
// cannot be kept from writing otherwise): an open for writing, create, delete, rename and
// replace fail with error 5; an open for reading gets a read-only handle. For tests.
void platform_dos_files_read_only_for_test(bool read_only);

// Closes every opened handle; the settings (LTL_NO_SHARE, LTL_DISK_LIMIT, LTL_FAULT_AT), taken
// on first use, are taken afresh on the next, and the count of operations starts again. For
// tests.
void platform_dos_files_reset();
