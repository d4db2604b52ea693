#include "kit/files/file_moving.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "kit/files/dos_file_layer.h"
#include "kit/files/file_reports.h"
#include "kit/files/memory_blocks.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"

namespace lintel {

namespace {

constexpr std::int32_t kLargestCopyBuffer = 32768;
constexpr std::int32_t kMemoryKeptFree = 2048;

// Whether both names reach one existing file: copying it onto itself would empty it.
bool same_file(std::string_view a, std::string_view b) {
  if (!platform_dos_exists(a)) return false;
  std::string host_a = platform_dos_host_path(a);
  return !host_a.empty() && host_a == platform_dos_host_path(b);
}

// Gives a renamed file the present time as its modification time: its first byte is read
// and written back in place. Errors are ignored; an empty file stays as it is.
void touch(std::string_view name) {
  DosResult opened = platform_dos_open(name, kDosAccessReadWrite | kDosShareDenyNone);
  if (!opened.ok()) return;
  int handle = static_cast<int>(opened.value);
  std::uint8_t first = 0;
  DosResult got = platform_dos_read(handle, &first, 1);
  if (got.ok() && got.value == 1 && platform_dos_seek(handle, 0, kDosSeekFromStart).ok()) {
    platform_dos_write(handle, &first, 1);
  }
  platform_dos_close(handle);
}

}  // namespace

void move_file(std::string_view source, std::string_view target) {
  Text<65> from(source);
  Text<65> to(target);
  if (same_file(from, to)) return;
  if (platform_dos_rename(from, to) == kDosOk) {
    touch(to);
    return;
  }
  if (copy_file(from, to)) file_delete(from);
}

bool copy_file(std::string_view source, std::string_view target) {
  Text<65> from(source);
  Text<65> to(target);
  if (same_file(from, to)) return false;
  int in = file_open(from, 0);
  if (in < 0) return false;
  int out = file_create(to);
  if (out < 0) {
    file_close(in);
    return false;
  }

  std::int32_t size = std::min(kLargestCopyBuffer,
                               static_cast<std::int32_t>(largest_free_block()) - kMemoryKeptFree);
  if (size < 1) {
    report_file_trouble("Can't allocate COPY_FILE buffer!", true);
    file_close(in);
    file_close(out);
    return false;
  }
  DosBlock buffer = nullptr;
  dos_getmem(buffer, static_cast<std::uint16_t>(size));

  std::int32_t got = 0;
  std::int32_t written = 0;
  bool read_failed = false;
  do {
    got = file_read(in, buffer, static_cast<std::size_t>(size));
    if (got < 0) {
      read_failed = true;
      break;
    }
    written = file_write(out, buffer, static_cast<std::size_t>(got));
  } while (written == size);

  free_dos_block(buffer);
  file_close(in);
  file_close(out);

  if (!read_failed && written == got) return true;
  // A part of the file is no copy of it: nothing half-written stays behind.
  file_delete(to);
  if (!read_failed && written >= 0) report_file_trouble("Sorry, no disk space for " + to, true);
  return false;
}

}  // namespace lintel
