/*
 * Puts name clean-up, retries and error reports around the platform's DOS file calls. A call that
 * takes a name first leaves the cleaned name in dos_file_layer_state, from where open and create
 * copy it to the slot of the new handle. Outcomes are kept in the same state, so a caller can ask
 * for the last result, the last error or a short write after the call. Failures that are worth a
 * report go through report_error, which traces a line and then waits before control returns.
 */
#include "kit/files/dos_file_layer.h"

#include <string>

#include "kit/util/dates.h"
#include "kit/util/trace.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_replace.h"
#include "platform/dos/environment.h"
#include "platform/dos/runtime.h"
#include "platform/time/clock.h"

namespace lintel {

// Shared by all the functions here, so a result has to be read before the next call replaces it.
// last_error outlives later successes: a good call does not clear it.
DosFileLayerState dos_file_layer_state;

namespace {

// Spent on every reported failure: an open that is denied five times takes 15 seconds.
constexpr int kReportPauseMs = 3000;
// file_seek_for_append looks for the end-of-file mark only in the last block of this size.
constexpr std::size_t kAppendBlock = 128;

// A report written while another is being written (the trace output's own write failing)
// is dropped, so a failing trace file cannot report itself without end.
bool writing_report = false;

bool is_blank_or_control(char c) {
  // Without the cast, bytes from 128 up would be negative where char is signed and would be
  // trimmed off the name like blanks.
  return static_cast<unsigned char>(c) <= 32;
}

// Trailing bytes 0 to 32 go, the rest is cut to 64 and becomes the current file name.
bool prepare_name(std::string_view name) {
  while (!name.empty() && is_blank_or_control(name.back())) name.remove_suffix(1);
  // Set even when nothing is left of the name, so a rejected empty name also clears the previous
  // one.
  dos_file_layer_state.current_file_name = name;
  return !dos_file_layer_state.current_file_name.empty();
}

void remember_name(int handle) {
  if (handle >= kFirstNamedHandle && handle <= kLastNamedHandle) {
    dos_file_layer_state.names_by_handle[handle - kFirstNamedHandle] =
        dos_file_layer_state.current_file_name;
  }
}

}  // namespace

// A code without a text of its own comes out as its number, so 32 gives "32".
std::string dos_error_text(int code) {
  switch (code) {
    case kDosFileNotFound:
      return "FILE NOT FOUND";
    case kDosPathNotFound:
      return "DIR NOT FOUND";
    case kDosAccessDenied:
      return "ACCESS DENIED";
    default:
      return std::to_string(code);
  }
}

namespace {

// On the monotonic clock, so the pause is always whole; the time slices are given away
// meanwhile.
void pause_after_report() {
  const std::int64_t start = platform_monotonic_ms();
  while (platform_monotonic_ms() - start < kReportPauseMs) give_up_time();
}

void report_error(int code, std::string_view operation) {
  DosFileLayerState& s = dos_file_layer_state;
  s.last_error = static_cast<std::int16_t>(code);
  // A nested failure loses only its line: it still sets the error and the result, and still waits.
  if (!writing_report) {
    writing_report = true;
    std::string line = " DOS error [" + dos_error_text(code) + "] on file [" +
                       s.current_file_name.str() + "] during [" + std::string(operation) + "]";
    trace_text_line(line);
    writing_report = false;
  }
  // Set after the trace line, because writing that line may pass through this layer and leave its
  // own result.
  s.last_result = -1;
  pause_after_report();
}

}  // namespace

void reset_dos_file_layer_state() {
  // The settings taken from the environment go as well, until init_dos_file_layer reads them
  // again.
  dos_file_layer_state = DosFileLayerState{};
  writing_report = false;
}

// Takes leading blanks, one sign, a $ for hexadecimal, then digits up to the very end. "$1F" gives
// 1 * 16 + 15 = 31, while "12 " gives the default because of the blank behind it.
std::int16_t parse_retry_count(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < value.size() && value[i] == '$') {
    base = 16;
    ++i;
  }
  // Reached with an empty or blank value, or with a sign or $ that no digit follows.
  if (i == value.size()) return kDefaultRetryCount;
  std::int64_t n = 0;
  for (; i < value.size(); ++i) {
    char c = value[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return kDefaultRetryCount;  // not a number: 0, which means the default
    }
    n = n * base + digit;
    // Checked after each digit, so n never grows beyond 32767 * 16 + 15 and cannot overflow,
    // however long the text is.
    if (n > INT16_MAX) return kDefaultRetryCount;
  }
  // A count below 1 would make every open fail and every read return nothing, which no
  // sysop means; it gets the default like 0 does.
  if (negative || n == 0) return kDefaultRetryCount;
  return static_cast<std::int16_t>(n);
}

void init_dos_file_layer() {
  DosFileLayerState& s = dos_file_layer_state;
  auto debug = platform_getenv("LTLDEBUG");
  // Only the exact text ON counts; "on" or "1" leaves the trace off.
  s.trace_switch = debug && *debug == "ON";
  auto retries = platform_getenv("RETRY_COUNT");
  s.retry_count = retries ? parse_retry_count(*retries) : kDefaultRetryCount;
}

// Returns the handle or -1. A missing file gives up at once without a report, a missing directory
// after one report; other errors are tried again up to retry_count times, each with its report and
// wait.
int file_open(std::string_view name, int access) {
  DosFileLayerState& s = dos_file_layer_state;
  s.last_result = -1;
  if (s.retry_count < 1) return -1;
  for (int attempt = 1; attempt <= s.retry_count; ++attempt) {
    // Prepared for each attempt, so the name is this file's even if something that ran during the
    // report changed it.
    if (!prepare_name(name)) return -1;
    // Deny-none sharing lets other programs keep reading and writing the file while it is open
    // here.
    std::uint8_t mode = static_cast<std::uint8_t>(access) | kDosShareDenyNone;
    DosResult r = platform_dos_open(s.current_file_name.view(), mode);
    if (r.ok()) {
      int handle = static_cast<int>(r.value);
      remember_name(handle);
      s.last_result = handle;
      return handle;
    }
    if (r.error == kDosFileNotFound) return -1;  // an optional file: not worth a report
    report_error(r.error, "OPEN");
    if (r.error == kDosPathNotFound) return -1;
  }
  return -1;
}

// Tried only once, unlike file_open: a failed create is reported and returns -1.
int file_create(std::string_view name) {
  DosFileLayerState& s = dos_file_layer_state;
  s.last_result = -1;
  if (!prepare_name(name)) return -1;
  DosResult r = platform_dos_create(s.current_file_name.view());
  if (!r.ok()) {
    report_error(r.error, "CREAT");
    return -1;
  }
  int handle = static_cast<int>(r.value);
  remember_name(handle);
  s.last_result = handle;
  return handle;
}

// Returns the bytes read, which can be fewer than count and are 0 at the end of the file, or -1
// after a failure. With a retry count below 1 it returns 0 and leaves last_result alone.
std::int32_t file_read(int handle, void* buffer, std::size_t count) {
  DosFileLayerState& s = dos_file_layer_state;
  if (s.retry_count < 1) return 0;
  for (int attempt = 1; attempt <= s.retry_count; ++attempt) {
    DosResult r = platform_dos_read(handle, buffer, count);
    if (r.ok()) {
      s.last_result = static_cast<std::int32_t>(r.value);
      return s.last_result;
    }
    report_error(r.error, "READ");
    if (r.error != kDosAccessDenied) break;  // only a locked region passes
  }
  return -1;
}

std::int32_t file_write(int handle, const void* buffer, std::size_t count) {
  DosFileLayerState& s = dos_file_layer_state;
  DosResult r = platform_dos_write(handle, buffer, count);
  if (r.ok()) {
    s.last_result = static_cast<std::int32_t>(r.value);
  } else {
    report_error(r.error, "WRITE");
  }
  // report_error has left -1 in last_result, so a failed write counts as short just like 100 bytes
  // written out of 128.
  s.short_write = s.last_result != static_cast<std::int64_t>(count);
  return s.last_result;
}

std::int32_t file_replace(std::string_view name, std::string_view bytes) {
  DosFileLayerState& s = dos_file_layer_state;
  s.last_result = -1;
  if (!prepare_name(name)) return -1;
  DosResult r = platform_dos_replace_file(s.current_file_name.view(), bytes);
  if (!r.ok()) {
    report_error(r.error, "CREAT");
    // Set here because the comparison of the byte counts below is not reached.
    s.short_write = true;
    return -1;
  }
  s.last_result = static_cast<std::int32_t>(r.value);
  s.short_write = r.value != bytes.size();
  return s.last_result;
}

namespace {
// The common end of both kinds of seek, which differ in how the offset is made and in the
// operation named in a report. Success leaves the new position, counted from the start of the
// file, in last_result.
std::int32_t seek(int handle, std::int32_t offset, int method, std::string_view operation) {
  DosFileLayerState& s = dos_file_layer_state;
  DosResult r = platform_dos_seek(handle, offset, method);
  if (!r.ok()) {
    report_error(r.error, operation);
    return -1;
  }
  s.last_result = static_cast<std::int32_t>(r.value);
  return s.last_result;
}
}  // namespace

std::int32_t file_seek(int handle, std::int32_t offset, int method) {
  return seek(handle, offset, method, "LSEEK");
}

std::int32_t file_seek_record(int handle, std::uint16_t record_size, std::int32_t record_number,
                              int method) {
  // Unsigned, so that a large product wraps instead of being undefined. Negative record numbers
  // still work: 128 times -1 wraps to 4294967168, which turns back into -128, one record
  // backwards.
  std::uint32_t offset = std::uint32_t{record_size} * static_cast<std::uint32_t>(record_number);
  return seek(handle, static_cast<std::int32_t>(offset), method, "RSEEK");
}

// Asks the platform nothing, so the value is a position only directly after a seek; after a read
// of 128 bytes it is 128.
std::int32_t file_position() {
  return dos_file_layer_state.last_result;
}

// Places the next write on the first end-of-file mark in the last block, or at the end when there
// is none. With 300 bytes the block starts at 299 / 128 * 128 = 256 and 44 bytes are read; a mark
// at index 10 gives position 266, no mark gives 300.
void file_seek_for_append(int handle) {
  std::int32_t size = file_seek(handle, 0, kDosSeekFromEnd);
  if (size <= 0) return;  // empty (at 0), or the seek failed and was reported
  // The minus 1 matters at whole blocks: size 256 gives block 128 with a full block to search,
  // where 256 would leave nothing to read.
  std::uint32_t block = (static_cast<std::uint32_t>(size) - 1) / kAppendBlock * kAppendBlock;
  if (file_seek(handle, static_cast<std::int32_t>(block), kDosSeekFromStart) < 0) return;
  std::uint8_t bytes[kAppendBlock];
  std::int32_t got = file_read(handle, bytes, kAppendBlock);
  if (got <= 0) {
    // The last block could not be read: append at the end rather than over old text.
    file_seek(handle, 0, kDosSeekFromEnd);
    return;
  }
  // The value for no mark: block plus the bytes read is the end of the file.
  std::uint32_t mark = static_cast<std::uint32_t>(got);
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(got); ++i) {
    if (bytes[i] == kEndOfFileMark) {
      mark = i;
      break;
    }
  }
  file_seek(handle, static_cast<std::int32_t>(block + mark), kDosSeekFromStart);
}

void file_close(int handle) {
  platform_dos_close(handle);
}

// The outcome is dropped, so deleting a file that is not there is neither reported nor visible to
// the caller.
void file_delete(std::string_view name) {
  if (!prepare_name(name)) return;
  platform_dos_delete(dos_file_layer_state.current_file_name.view());
}

// Also makes name the current file name. An empty name is false without a trace line.
bool dos_exists(std::string_view name) {
  DosFileLayerState& s = dos_file_layer_state;
  if (!prepare_name(name)) return false;
  bool found = platform_dos_exists(s.current_file_name.view());
  if (s.trace_switch) {
    std::string line =
        "dos_exists(" + s.current_file_name.str() + ")? -> " + (found ? "TRUE" : "FALSE");
    // Here a trace that cannot be written is passed to runtime_error, whereas report_error ignores
    // it.
    if (int io = trace_text_line(line); io != 0) runtime_error(io);
  }
  return found;
}

// Empty for a handle outside the named range or one not used yet. file_close leaves the slot
// alone, so a closed handle keeps its old name until it is given out again.
Text<64> name_of_handle(int handle) {
  if (handle < kFirstNamedHandle || handle > kLastNamedHandle) return {};
  return dos_file_layer_state.names_by_handle[handle - kFirstNamedHandle];
}

}  // namespace lintel
