// Files of fixed-size records that several nodes open at once: opened read-write deny-none,
// each record's bytes locked while they are transferred, every record written committed to the
// disk, and the file closed and re-opened every fifth write (so that a network redirector lets
// go of what it holds). Nothing is reported to the caller; open
// and the transfers give results, and any operation on a file that is not open does nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/util/text.h"

namespace lintel {

enum class RecordFlushMethod : std::uint8_t { close_and_reopen };

// What became of one record transfer. A record that was not transferred is never passed off
// as an empty one: the caller sees busy or failed and must not take the buffer for a record.
enum class RecordResult : std::uint8_t {
  done,    // transferred under the record's lock (without one when there is no SHARE)
  busy,    // the lock could not be had within the wait bound, or the call ended meanwhile
  failed,  // the file is not open, or DOS refused the transfer
};

// One pass of a lock wait: keeps the call going and gives up the time slice; false when the
// wait must end at once (the call has ended).
using RecordLockWaitPass = bool (*)();

struct RecordFileLayerState {
  RecordFlushMethod flush_method = RecordFlushMethod::close_and_reopen;
  // A record lock is asked for again at once this many times, then once per wait pass.
  // Another node holds a record only for one read or write, so waiting is rare; the waits
  // between two record_lock_wait_start() calls (one command) share one bound of
  // lock_wait_ms, so a lock that is never released costs that once, not once
  // per record.
  std::uint32_t lock_spin_attempts = 1000;
  std::int64_t lock_wait_ms =
      182 * 55;                     // 182 clock ticks, about 10 seconds, on the monotonic clock
  std::int64_t lock_waited_ms = 0;  // spent of the bound since the last start
};

extern RecordFileLayerState record_file_layer_state;
void reset_record_file_state();

// Gives the lock waits that follow a fresh bound (a command begins).
void record_lock_wait_start();
// Registered at start-up by the part that supervises the call; by default (and after the
// reset) a pass only gives up the time slice. Null puts the default back.
void set_record_lock_wait_pass(RecordLockWaitPass pass);

// Locks length bytes at offset through any DOS handle, waiting for another holder as a record
// transfer does: within what is left of the command's bound, the call kept alive meanwhile.
// no_share: there is no file sharing support, so nothing was locked (and nothing need be).
enum class RangeLock : std::uint8_t { locked, no_share, busy, failed };
RangeLock lock_file_range(int handle, std::uint32_t offset, std::uint32_t length);

constexpr std::uint8_t kRecordFlushInterval = 5;

struct RecordFile {
  std::uint16_t handle = 0;  // DOS handle; 0 when not open
  std::uint16_t record_size = 0;
  std::uint32_t position = 0;  // byte offset of the next transfer
  Text<79> name;               // kept for re-opening
  std::uint8_t writes_since_flush = 0;
  std::uint8_t flush_interval = 0;
  bool holding = false;           // a record's lock is held across transfers (record_hold)
  std::uint32_t held_offset = 0;  // that record's offset
  bool hold_is_lock = false;      // false without file sharing: nothing to unlock
  bool read_only = false;         // only reading was allowed (a read-only file or mount)
  std::uint16_t open_error = 0;   // DOS error code when record_open failed
};

// Opens (or, when it does not exist, creates) the file; true when a handle was obtained.
// An existing file is never truncated. A file that may be read but not written (a read-only
// file, directory or mount) is opened for reading, with read_only set; every write then fails.
bool record_open(RecordFile& file, std::string_view name, std::uint16_t record_size);
// Zero-fills record_size bytes of buffer, then reads one record at the position under its
// lock and moves the position on by the bytes read. At or beyond the end the buffer stays
// zero and the result is done. Unless done, the buffer is all zeros and the position stays.
RecordResult record_read(RecordFile& file, void* buffer);
// Writes one record at the position under its lock, commits it to the disk and moves the
// position on; every fifth write also flushes the file. When busy nothing was written and the
// position stays. A short write (a full disk) is failed and cut back to the old end of the
// file, so no part of a record stays behind; the position stays. A record that is in the file
// but whose commit the disk refused still counts as written: every node reads it.
RecordResult record_write(RecordFile& file, const void* buffer);
// Holds the lock of the record at the position until record_release, so that a read, work
// on other files and a write back make one step for every other handle: their transfers of
// that record wait meanwhile. Transfers of the held record through this handle go ahead
// under the held lock, and the flush of every fifth write waits for the release (closing
// the handle would drop the lock). One record at a time; busy and failed as for a transfer.
RecordResult record_hold(RecordFile& file);
void record_release(RecordFile& file);
// Byte offset from the start; on failure the position stays.
void record_seek(RecordFile& file, std::uint32_t offset);
// The file's size in bytes (0 when not open or on failure) and in whole records.
std::uint32_t record_file_size(RecordFile& file);
std::uint32_t record_count(RecordFile& file);
// Closes the handle and marks the file not open, so a stray later call does nothing (it can
// never reach another file that has been given the same handle since).
void record_close(RecordFile& file);
// Closes and re-opens the file at the same position; a failed re-open leaves it not open.
void record_flush(RecordFile& file);

}  // namespace lintel
