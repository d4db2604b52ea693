#include "kit/files/record_file.h"

#include <cstring>

#include "kit/util/dates.h"
#include "platform/clock.h"
#include "platform/dos_files.h"

RecordFileLayerState record_file_layer_state;

void reset_record_file_state() {
  record_file_layer_state = RecordFileLayerState{};
}

namespace {

constexpr std::uint8_t kOpenReadWriteDenyNone = kDosAccessReadWrite | kDosShareDenyNone;

bool is_open(const RecordFile& file) {
  return file.handle != 0;
}

// Opens the file read-write deny-none; a file that does not exist yet is created, but an
// existing one is never truncated, even when another node creates it at the same moment.
int open_or_create(std::string_view name) {
  for (int round = 0; round < 2; ++round) {
    DosResult opened = platform_dos_open(name, kOpenReadWriteDenyNone);
    if (opened.ok()) return static_cast<int>(opened.value);
    if (opened.error != kDosFileNotFound) return 0;
    DosResult created = platform_dos_create_new(name);
    if (created.ok()) return static_cast<int>(created.value);
    if (created.error != kDosFileExists) return 0;
  }
  return 0;
}

// Locks the record's bytes at offset. True when locked; false when there is no file
// sharing support or the lock could not be had within the bound, and the transfer goes
// ahead without it.
bool lock_record(const RecordFile& file, std::uint32_t offset) {
  const RecordFileLayerState& s = record_file_layer_state;
  const std::int64_t bound_ms = std::int64_t{s.lock_wait_ticks} * kClockTickMs;
  std::int64_t start = 0;
  for (std::uint32_t attempt = 1;; ++attempt) {
    int error = platform_dos_lock(file.handle, offset, file.record_size, false);
    if (error == kDosOk) return true;
    if (error == kDosInvalidFunction || error == kDosInvalidHandle) return false;
    if (attempt == s.lock_spin_attempts) start = platform_monotonic_ms();
    if (attempt >= s.lock_spin_attempts) {
      if (platform_monotonic_ms() - start >= bound_ms) return false;
      give_up_time();
    }
  }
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
  file.handle = static_cast<std::uint16_t>(open_or_create(file.name.view()));
  return is_open(file);
}

void record_read(RecordFile& file, void* buffer) {
  std::memset(buffer, 0, file.record_size);
  if (!is_open(file) || !at_position(file)) return;
  std::uint32_t offset = file.position;
  bool locked = lock_record(file, offset);
  DosResult r = platform_dos_read(file.handle, buffer, file.record_size);
  if (r.ok()) {
    file.position += r.value;
  } else {
    std::memset(buffer, 0, file.record_size);
  }
  if (locked) unlock_record(file, offset);
}

void record_write(RecordFile& file, const void* buffer) {
  if (!is_open(file)) return;
  if (at_position(file)) {
    std::uint32_t offset = file.position;
    bool locked = lock_record(file, offset);
    DosResult r = platform_dos_write(file.handle, buffer, file.record_size);
    if (r.ok()) file.position += r.value;
    if (locked) unlock_record(file, offset);
  }
  if (++file.writes_since_flush >= file.flush_interval) {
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
}

void record_flush(RecordFile& file) {
  if (!is_open(file)) return;
  // Close and open again, so that what was written reaches the disk past any cache or
  // redirector that holds it back. No record lock is held between transfers.
  platform_dos_close(file.handle);
  DosResult r = platform_dos_open(file.name.view(), kOpenReadWriteDenyNone);
  file.handle = r.ok() ? static_cast<std::uint16_t>(r.value) : 0;
  if (is_open(file)) at_position(file);
}
