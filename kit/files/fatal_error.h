// The fatal path as the lower layers take it: a file they cannot do without, a record that
// cannot be read or written. The messages are built here; the rest of the path (the log in
// "$door.err", the screens, the devices, exit code 99) belongs to the call, which registers it
// at start-up (take_fatal_path, kit/call/errors.h). Without it the program ends with 99 at once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kit/util/text.h"

namespace lintel {

// Codes shown by cant_open_error, by the file that could not be opened.
enum CantOpenCode : std::uint16_t {
  kCantOpenBoardConfig = 108,      // PCBOARD.DAT
  kCantOpenPcboardSysWrite = 112,  // PCBOARD.SYS, created for writing
  kCantOpenFileSecurity = 701,     // the file-security list
  kCantOpenPcboardSysRead = 9990,  // PCBOARD.SYS, opened for reading
  kCantOpenRecordWrite = 9998,     // a record file opened by write_record (USERS)
  kCantOpenRecordRead = 9999,      // a record file opened by read_record (USERS)
  kCantOpenDoorConfig = 10000,     // the door configuration file
};

using FatalErrorHandler = void (*)(std::string_view message);
void set_fatal_error_handler(FatalErrorHandler handler);
bool fatal_error_handler_filled();
// No handler: fatal_error only ends the program.
void reset_fatal_error_state();

// Hands the message to the registered path, which logs the macro-expanded message to "$door.err",
// shows and logs it, closes the devices, pauses up to 15 seconds and ends the program with exit
// code 99. The message is cut to 255.
[[noreturn]] void fatal_error(std::string_view message);
// Two bells on the local screen, then fatal_error of "Error: " + message (cut to 128).
[[noreturn]] void fatal_error_prefixed(std::string_view message);
// "[$5W$] Can't open: $3$" with the code and the current file name.
[[noreturn]] void cant_open_error(std::uint16_t code);
// The same, for a name that had to be cut to fit: "... Can't open: $3$ (name cut to 50
// characters)".
[[noreturn]] void cant_open_cut_name_error(std::uint16_t code);
// A line on the local screen only (DOS standard output), never sent to the caller: what the
// sysop must see before or on the fatal path.
void write_local_line(std::string_view s);

// Reads or writes record `index` (from 0) of a record file whose records are as long as the
// buffer. Every failure ends the program. An index equal to the record count appends in
// write_record; in read_record it reads nothing and fails as a READ FAILURE.
void read_record(std::string_view file_name, std::uint16_t index,
                 std::span<std::uint8_t> destination);
// read_record's read without its reports: what went wrong and what the report would name.
// The handle is closed on every path.
struct RecordReadResult {
  enum Status : std::uint8_t { kOk, kCantOpen, kBeyondEnd, kShortRead } status = kOk;
  std::uint16_t record_count = 0;  // whole records in the file, low 16 bits
  std::uint16_t bytes_read = 0;    // 65535 when DOS refused the read
  std::int32_t position = 0;       // where the read began
  Text<64> file_name;              // the name the reports give
};
RecordReadResult try_read_record(std::string_view file_name, std::uint16_t index,
                                 std::span<std::uint8_t> destination);
void write_record(std::string_view file_name, std::uint16_t index,
                  std::span<const std::uint8_t> source);
// write_record for a record that must already be in the file: one at or past its end (a file
// cut short since it was read) is ATTEMPTED WRITE BEYOND EOF and nothing is written.
void rewrite_record(std::string_view file_name, std::uint16_t index,
                    std::span<const std::uint8_t> source);

// Reads or writes exactly the buffer's bytes on an open DOS handle at the position the last
// seek left, or ends the program with READ FAILURE / WRITE FAILURE.
void checked_read(int handle, std::span<std::uint8_t> destination);
void checked_write(int handle, std::span<const std::uint8_t> source);
// "WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$": what DOS returned (the bytes written, or its error
// code) and the bytes asked for.
[[noreturn]] void write_failure(std::string_view file_name, std::uint16_t result,
                                std::uint16_t count);

}  // namespace lintel
