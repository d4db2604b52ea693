// What the DOS file services share underneath (dos_files, dos_names, dos_replace): host errors
// as DOS errors, the disk as the settings and test hooks make it (LTL_NO_SHARE, LTL_DISK_LIMIT,
// LTL_FAULT_AT; platform/dos/dos_files.h tells what each does), and descriptors opened the one
// way. For platform/dos only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What LTL_FAULT_AT makes of the operation it names.
enum class DosFault : std::uint8_t { none, kill, tear, full, eio };

struct DosDisk {
  bool settings_taken = false;
  bool share_loaded = true;                      // LTL_NO_SHARE=1 takes SHARE away
  std::optional<std::uint64_t> disk_bytes_left;  // LTL_DISK_LIMIT: what the "disk" still holds
  bool refuse_new_entries = false;               // test hook: every directory is unwritable
  unsigned scratch_serial = 0;                   // keeps scratch names of one process apart
  bool read_only = false;                        // test hook: everything as on a read-only mount
  std::uint64_t fault_at = 0;                    // LTL_FAULT_AT: the operation struck (0: none)
  DosFault fault = DosFault::none;
  std::uint64_t operations = 0;  // writes, commits and renames of file data so far
};

// The one disk of the process; its settings are taken on first use (dos_take_settings).
extern DosDisk dos_disk;

int dos_error_from_errno(int e);
void dos_take_settings();
bool dos_share_loaded();

// Counts one operation that changes file data and gives the fault that strikes it, if any. A
// kill does not come back; a tear comes back only for a write, which must then kill itself
// (dos_kill_self) once half of it is written.
DosFault dos_next_operation(bool is_write);
// The errno a struck operation fails with: a full disk or an I/O error.
int dos_fault_errno(DosFault fault);
[[noreturn]] void dos_kill_self();

bool dos_disk_is_full(int e);
int dos_open_descriptor(const std::string& path, int flags);
// fsync of a directory, so that a new or renamed entry in it survives a crash.
void dos_sync_directory(const std::string& dir);
