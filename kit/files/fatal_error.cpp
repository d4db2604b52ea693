/*
 * Reads and writes fixed-size records and raw buffers, and ends the program with a message when
 * one fails. A record operation opens the file by name, seeks to the end to count whole records,
 * checks the index, seeks back to the record and transfers it. On failure the values go into the
 * numbered macro_slots that the message's placeholders refer to, and control passes through
 * fatal_error_prefixed and fatal_error to the registered handler, then to halt. The slots and the
 * file layer's current name and last error are shared, so they must be filled or read before
 * another call replaces them.
 */
#include "kit/files/fatal_error.h"

#include "kit/files/dos_file_layer.h"
#include "kit/files/text_file.h"
#include "kit/files/trace_output.h"
#include "kit/util/macro_slots.h"
#include "platform/dos/runtime.h"

namespace lintel {

namespace {

constexpr std::string_view kTwoBells = "\a\a";
constexpr int kFatalExitCode = 99;

FatalErrorHandler fatal_error_handler = nullptr;

void write_local(std::string_view s) {
  text_write(trace_output_state.standard_output, s);
}

// The name for the messages of the checked reads and writes: the handle's own name when the
// DOS file layer keeps one, else the name last given to it.
Text<64> name_for_messages(int handle) {
  // Another name may have been prepared since this handle was opened, so the handle's own name is
  // put back. This changes the shared current file name even when nothing has failed.
  if (handle >= kFirstNamedHandle && handle <= kLastNamedHandle) {
    dos_file_layer_state.current_file_name = name_of_handle(handle);
  }
  return dos_file_layer_state.current_file_name;
}

// The number of whole records in the open file (low 16 bits); the position is at its end.
std::uint16_t record_count(int handle, std::uint16_t record_size) {
  std::int32_t size = file_seek(handle, 0, 2);
  // A failed seek or an empty buffer counts as no records, which also keeps the division from
  // zero. A partial last record is not counted: 1000 bytes of 158-byte records give 6, with 52
  // bytes left over.
  if (size < 0 || record_size == 0) return 0;
  return static_cast<std::uint16_t>(size / record_size);
}

[[noreturn]] void beyond_end(std::string_view what, const Text<64>& file_name, std::uint16_t index,
                             std::uint16_t count) {
  macro_slots.slot4 = file_name;
  macro_slots.slot5 = index;
  macro_slots.slot6 = count;
  fatal_error_prefixed("ATTEMPTED " + Text<8>(what) + " BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$");
}

}  // namespace

void set_fatal_error_handler(FatalErrorHandler handler) {
  fatal_error_handler = handler;
}

void reset_fatal_error_state() {
  fatal_error_handler = nullptr;
}

bool fatal_error_handler_filled() {
  return fatal_error_handler != nullptr;
}

void fatal_error(std::string_view message) {
  // A handler may return; the halt below still ends the program, which the [[noreturn]] promise to
  // callers depends on.
  if (fatal_error_handler != nullptr) fatal_error_handler(message);
  halt(kFatalExitCode);
}

void write_local_line(std::string_view s) {
  text_write_line(trace_output_state.standard_output, s);
}

void fatal_error_prefixed(std::string_view message) {
  write_local(kTwoBells);
  write_local_line("");
  // The cut applies to the text with its placeholders, not to the values in the slots, so a long
  // file name does not shorten the message here.
  fatal_error("Error: " + Text<128>(message));
}

void cant_open_error(std::uint16_t code) {
  // The name is the one last prepared for DOS, so this must follow the failed open with no other
  // named file operation between.
  macro_slots.slot3 = dos_file_layer_state.current_file_name;
  macro_slots.slot5 = code;
  fatal_error_prefixed("[$5W$] Can't open: $3$");
}

void cant_open_cut_name_error(std::uint16_t code) {
  macro_slots.slot3 = dos_file_layer_state.current_file_name;
  macro_slots.slot5 = code;
  fatal_error_prefixed("[$5W$] Can't open: $3$ (name cut to 50 characters)");
}

RecordReadResult try_read_record(std::string_view file_name, std::uint16_t index,
                                 std::span<std::uint8_t> destination) {
  RecordReadResult result;
  // Record sizes are 16-bit, so the buffer must not exceed 65535 bytes.
  auto size = static_cast<std::uint16_t>(destination.size());
  int handle = file_open(file_name, 0);
  if (handle < 0) {
    result.status = RecordReadResult::kCantOpen;
    return result;
  }
  result.file_name = name_for_messages(handle);
  result.record_count = record_count(handle, size);
  // An index equal to the count passes this check and ends as a short read. With 1000 bytes and
  // 158-byte records, index 6 seeks to 948 and gets at most the 52 leftover bytes; index 7 is
  // beyond the end.
  if (index > result.record_count) {
    result.status = RecordReadResult::kBeyondEnd;
  } else {
    // Counting left the position at the end of the file, so this seek is needed even for record 0.
    file_seek(handle, std::int32_t{index} * size, 0);
    result.position = file_position();
    std::int32_t got = file_read(handle, destination.data(), size);
    result.bytes_read = got < 0 ? 65535 : static_cast<std::uint16_t>(got);
    // The test uses the 32-bit result, so a refused read (-1) cannot pass for a full one of 65535
    // bytes.
    if (got != size) result.status = RecordReadResult::kShortRead;
  }
  file_close(handle);
  return result;
}

void read_record(std::string_view file_name, std::uint16_t index,
                 std::span<std::uint8_t> destination) {
  RecordReadResult r = try_read_record(file_name, index, destination);
  // The failing cases need no break because the functions they end in do not return. The handle is
  // closed by now, so the messages take their values from the result.
  switch (r.status) {
    case RecordReadResult::kOk:
      return;
    case RecordReadResult::kCantOpen:
      cant_open_error(kCantOpenRecordRead);
    case RecordReadResult::kBeyondEnd:
      beyond_end("READ", r.file_name, index, r.record_count);
    case RecordReadResult::kShortRead:
      macro_slots.slot4 = r.file_name;
      macro_slots.slot5 = static_cast<std::uint16_t>(destination.size());
      macro_slots.slot6 = r.bytes_read;
      macro_slots.slot7 = r.position;
      fatal_error_prefixed("READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$");
  }
}

namespace {

void write_record_at(std::string_view file_name, std::uint16_t index,
                     std::span<const std::uint8_t> source, bool may_append) {
  auto size = static_cast<std::uint16_t>(source.size());
  int handle = file_open(file_name, 2);
  if (handle < 0) cant_open_error(kCantOpenRecordWrite);
  std::uint16_t count = record_count(handle, size);
  // With appending allowed, index 6 in a 1000-byte file of 158-byte records is written at 948,
  // over the 52 leftover bytes.
  if (index > count || (index == count && !may_append)) {
    beyond_end("WRITE", name_for_messages(handle), index, count);
  }
  file_seek(handle, std::int32_t{index} * size, 0);
  // Returns only after a complete write, so the close below is not reached on failure.
  checked_write(handle, source);
  file_close(handle);
}

}  // namespace

void write_record(std::string_view file_name, std::uint16_t index,
                  std::span<const std::uint8_t> source) {
  write_record_at(file_name, index, source, true);  // the index equal to the count appends
}

void rewrite_record(std::string_view file_name, std::uint16_t index,
                    std::span<const std::uint8_t> source) {
  write_record_at(file_name, index, source, false);
}

void checked_read(int handle, std::span<std::uint8_t> destination) {
  auto size = static_cast<std::uint16_t>(destination.size());
  // Taken before the read, as the shared results last only until the next call. It is where the
  // last seek ended, so after several reads without a seek the message still names that position.
  macro_slots.slot7 = file_position();
  std::int32_t got = file_read(handle, destination.data(), size);
  if (got == size) return;
  macro_slots.slot4 = name_for_messages(handle);
  macro_slots.slot5 = size;
  macro_slots.slot6 = got < 0 ? 65535 : static_cast<std::uint16_t>(got);
  fatal_error_prefixed("READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$");
}

void checked_write(int handle, std::span<const std::uint8_t> source) {
  auto size = static_cast<std::uint16_t>(source.size());
  // AX in the message has two meanings: 10 of 158 bytes on a full disk shows 10, while a write
  // refused with error 5 shows 5, just as 5 bytes written would.
  std::int32_t wrote = file_write(handle, source.data(), size);
  if (wrote == size) return;
  // What DOS returned: the bytes written, or its error code when it refused.
  write_failure(name_for_messages(handle).view(),
                static_cast<std::uint16_t>(wrote < 0 ? dos_file_layer_state.last_error : wrote),
                size);
}

void write_failure(std::string_view file_name, std::uint16_t result, std::uint16_t count) {
  macro_slots.slot4 = file_name;
  macro_slots.slot5 = result;
  macro_slots.slot6 = count;
  fatal_error_prefixed("WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
}

}  // namespace lintel
