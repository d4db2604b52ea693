#include "kit/files/record_file.h"

#include <algorithm>
#include <cstring>

#include "kit/util/dates.h"
#include "platform/dos/dos_files.h"
#include "platform/time/clock.h"

namespace lintel {

RecordFileLayerState record_file_layer_state;

namespace {

bool give_up_time_only() {
  give_up_time();
  return true;
}

RecordLockWaitPass lock_wait_pass = give_up_time_only;

}  // namespace

void reset_record_file_state() {
  record_file_layer_state = RecordFileLayerState{};
  lock_wait_pass = give_up_time_only;
}

void record_lock_wait_start() {
  record_file_layer_state.lock_waited_ms = 0;
}

void set_record_lock_wait_pass(RecordLockWaitPass pass) {
  lock_wait_pass = pass != nullptr ? pass : give_up_time_only;
}

namespace {

constexpr std::uint8_t kOpenReadWriteDenyNone = kDosAccessReadWrite | kDosShareDenyNone;

bool is_open(const RecordFile& file) {
  return file.handle != 0;
}

constexpr std::uint8_t kOpenReadDenyNone = kDosAccessRead | kDosShareDenyNone;

// Opens the file read-write deny-none; a file that does not exist yet is created, but an
// existing one is never truncated, even when another node creates it at the same moment. A
// file that may not be written is opened for reading only. Gives the handle, or the DOS error
// code of the failure.
DosResult open_or_create(std::string_view name, bool& read_only) {
  read_only = false;
  DosResult last;
  for (int round = 0; round < 2; ++round) {
    last = platform_dos_open(name, kOpenReadWriteDenyNone);
    if (last.ok()) return last;
    if (last.error == kDosAccessDenied) {
      DosResult reading = platform_dos_open(name, kOpenReadDenyNone);
      read_only = reading.ok();
      return reading.ok() ? reading : last;
    }
    if (last.error != kDosFileNotFound) return last;
    last = platform_dos_create_new(name);
    if (last.ok() || last.error != kDosFileExists) return last;
  }
  return last;
}

using LockOutcome = RangeLock;

}  // namespace

RangeLock lock_file_range(int handle, std::uint32_t offset, std::uint32_t length) {
  RecordFileLayerState& s = record_file_layer_state;
  std::int64_t start = 0;
  for (std::uint32_t attempt = 1;; ++attempt) {
    int error = platform_dos_lock(handle, offset, length, false);
    if (error == kDosOk) {
      if (attempt > s.lock_spin_attempts) s.lock_waited_ms += platform_monotonic_ms() - start;
      return LockOutcome::locked;
    }
    if (error == kDosInvalidFunction) return LockOutcome::no_share;
    if (error == kDosInvalidHandle) return LockOutcome::failed;
    if (attempt == s.lock_spin_attempts) start = platform_monotonic_ms();
    if (attempt >= s.lock_spin_attempts) {
      std::int64_t waited = platform_monotonic_ms() - start;
      bool out_of_time = s.lock_waited_ms + waited >= s.lock_wait_ms;
      if (out_of_time || !lock_wait_pass()) {
        s.lock_waited_ms = std::min(s.lock_wait_ms, s.lock_waited_ms + waited);
        return LockOutcome::busy;
      }
    }
  }
}

namespace {

// Locks the record's bytes at offset. Without file sharing support there are no locks to wait
// for, and the transfer goes ahead without one.
LockOutcome lock_record(const RecordFile& file, std::uint32_t offset) {
  return lock_file_range(file.handle, offset, file.record_size);
}

RecordResult refused(LockOutcome outcome) {
  return outcome == LockOutcome::busy ? RecordResult::busy : RecordResult::failed;
}

// The one failure an unlock can meet is a range this handle does not hold, which no retry
// mends, so it is asked once.
void unlock_record(const RecordFile& file, std::uint32_t offset) {
  platform_dos_lock(file.handle, offset, file.record_size, true);
}

// The DOS file pointer follows the layer's own position before every transfer.
bool at_position(const RecordFile& file) {
  return platform_dos_seek(file.handle, static_cast<std::int32_t>(file.position), kDosSeekFromStart)
      .ok();
}

}  // namespace

bool record_open(RecordFile& file, std::string_view name, std::uint16_t record_size) {
  file = RecordFile{};
  file.name = name;
  file.record_size = record_size;
  file.flush_interval = kRecordFlushInterval;
  DosResult opened = open_or_create(file.name.view(), file.read_only);
  if (opened.ok()) {
    file.handle = static_cast<std::uint16_t>(opened.value);
  } else {
    file.open_error = static_cast<std::uint16_t>(opened.error);
  }
  return is_open(file);
}

// The lock of one transfer: none needed when this handle holds the record already.
LockOutcome lock_for_transfer(const RecordFile& file, std::uint32_t offset) {
  if (file.holding && file.held_offset == offset) return LockOutcome::no_share;
  return lock_record(file, offset);
}

RecordResult record_read(RecordFile& file, void* buffer) {
  std::memset(buffer, 0, file.record_size);
  if (!is_open(file) || !at_position(file)) return RecordResult::failed;
  std::uint32_t offset = file.position;
  LockOutcome lock = lock_for_transfer(file, offset);
  if (lock != LockOutcome::locked && lock != LockOutcome::no_share) return refused(lock);
  DosResult r = platform_dos_read(file.handle, buffer, file.record_size);
  if (r.ok()) {
    file.position += r.value;
  } else {
    std::memset(buffer, 0, file.record_size);
  }
  if (lock == LockOutcome::locked) unlock_record(file, offset);
  return r.ok() ? RecordResult::done : RecordResult::failed;
}

RecordResult record_write(RecordFile& file, const void* buffer) {
  if (!is_open(file) || !at_position(file)) return RecordResult::failed;
  std::uint32_t offset = file.position;
  LockOutcome lock = lock_for_transfer(file, offset);
  if (lock != LockOutcome::locked && lock != LockOutcome::no_share) return refused(lock);
  DosResult old_end = platform_dos_seek(file.handle, 0, kDosSeekFromEnd);
  if (!old_end.ok() || !at_position(file)) {
    if (lock == LockOutcome::locked) unlock_record(file, offset);
    return RecordResult::failed;
  }
  DosResult r = platform_dos_write(file.handle, buffer, file.record_size);
  bool whole = r.ok() && r.value == file.record_size;
  if (whole) {
    file.position += r.value;
    platform_dos_commit(file.handle);
  } else if (r.ok() && offset + r.value > old_end.value) {
    // The part of a record that the disk took is no record: the file is cut back.
    if (platform_dos_seek(file.handle, static_cast<std::int32_t>(old_end.value), kDosSeekFromStart)
            .ok()) {
      platform_dos_write(file.handle, buffer, 0);
      platform_dos_commit(file.handle);
    }
  }
  if (lock == LockOutcome::locked) unlock_record(file, offset);
  if (++file.writes_since_flush >= file.flush_interval && !file.holding) {
    record_flush(file);
    file.writes_since_flush = 0;
  }
  return whole ? RecordResult::done : RecordResult::failed;
}

RecordResult record_hold(RecordFile& file) {
  if (!is_open(file) || file.holding) return RecordResult::failed;
  LockOutcome lock = lock_record(file, file.position);
  if (lock != LockOutcome::locked && lock != LockOutcome::no_share) return refused(lock);
  file.holding = true;
  file.held_offset = file.position;
  // Without file sharing there is no lock to let go of; the hold still keeps the flush back.
  file.hold_is_lock = lock == LockOutcome::locked;
  return RecordResult::done;
}

void record_release(RecordFile& file) {
  if (!file.holding) return;
  file.holding = false;
  if (is_open(file) && file.hold_is_lock) unlock_record(file, file.held_offset);
  if (file.writes_since_flush >= file.flush_interval) {
    record_flush(file);
    file.writes_since_flush = 0;
  }
}

void record_seek(RecordFile& file, std::uint32_t offset) {
  if (!is_open(file)) return;
  DosResult r =
      platform_dos_seek(file.handle, static_cast<std::int32_t>(offset), kDosSeekFromStart);
  if (r.ok()) file.position = r.value;
}

std::uint32_t record_file_size(RecordFile& file) {
  if (!is_open(file)) return 0;
  DosResult end = platform_dos_seek(file.handle, 0, kDosSeekFromEnd);
  at_position(file);
  return end.ok() ? end.value : 0;
}

std::uint32_t record_count(RecordFile& file) {
  if (file.record_size == 0) return 0;
  return record_file_size(file) / file.record_size;
}

void record_close(RecordFile& file) {
  if (!is_open(file)) return;
  platform_dos_close(file.handle);
  file.handle = 0;
  file.holding = false;  // the close dropped the lock
}

void record_flush(RecordFile& file) {
  if (!is_open(file)) return;
  // Close and open again, so that what was written reaches the disk past any cache or
  // redirector that holds it back. No record lock is held between transfers.
  platform_dos_close(file.handle);
  DosResult r = platform_dos_open(file.name.view(),
                                  file.read_only ? kOpenReadDenyNone : kOpenReadWriteDenyNone);
  file.handle = r.ok() ? static_cast<std::uint16_t>(r.value) : 0;
  if (is_open(file)) at_position(file);
}

}  // namespace lintel
