// Files of fixed-size records that several nodes open at once: opened read-write deny-none,
// each record's bytes locked while they are transferred, and the data pushed out to disk by
// closing and re-opening the file every fifth write. No errors are reported except the
// result of open; any other operation on a file that is not open does nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/util/text.h"

enum class RecordFlushMethod : std::uint8_t { close_and_reopen };

struct RecordFileLayerState {
  RecordFlushMethod flush_method = RecordFlushMethod::close_and_reopen;
  // A record lock is asked for again at once this many times, then once per time slice
  // until lock_wait_ticks clock ticks of 55 ms have passed on the monotonic clock; after that the
  // transfer goes ahead without the lock (and SHARE then refuses it while the other lock stays).
  // Another node holds a record only for one read or write, so the bound is met only by a stuck
  // lock.
  std::uint32_t lock_spin_attempts = 1000;
  std::uint32_t lock_wait_ticks = 182;  // about 10 seconds
};

extern RecordFileLayerState record_file_layer_state;
void reset_record_file_state();

constexpr std::uint8_t kRecordFlushInterval = 5;

struct RecordFile {
  std::uint16_t handle = 0;  // DOS handle; 0 when not open
  std::uint16_t record_size = 0;
  std::uint32_t position = 0;  // byte offset of the next transfer
  Text<79> name;               // kept for re-opening
  std::uint8_t writes_since_flush = 0;
  std::uint8_t flush_interval = 0;
};

// Opens (or, when it does not exist, creates) the file; true when a handle was obtained.
// An existing file is never truncated.
bool record_open(RecordFile& file, std::string_view name, std::uint16_t record_size);
// Zero-fills record_size bytes of buffer, then reads one record at the position and moves
// the position on by the bytes read. At or beyond the end the buffer stays zero.
void record_read(RecordFile& file, void* buffer);
// Writes one record at the position and moves it on; every fifth write flushes the file.
void record_write(RecordFile& file, const void* buffer);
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
