// The kit's thin layer over DOS file handles: deny-none opens, retries for the passing
// failures of a busy multi-node board, one report line per DOS error on the trace output
// followed by a 3-second pause, and the name that belongs to each handle for other error
// messages. It also holds the retry count (RETRY_COUNT) and the trace switch (LTLDEBUG).
//
// The current file name, last error, short-write flag and last result are shared by all
// callers and valid only until the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/util/text.h"

namespace lintel {

constexpr int kFirstNamedHandle = 2;
constexpr int kLastNamedHandle = 10;
constexpr std::int16_t kDefaultRetryCount = 5;
// DOS's end of a text file: a Ctrl-Z (1Ah) byte.
constexpr char kEndOfFileMark = 0x1A;

struct DosFileLayerState {
  std::int16_t retry_count = kDefaultRetryCount;  // attempts for open and read
  bool trace_switch = false;                      // LTLDEBUG is exactly "ON"
  Text<64> current_file_name;                     // the name last prepared for DOS
  Text<64> names_by_handle[kLastNamedHandle - kFirstNamedHandle + 1];
  std::int16_t last_error = 0;   // DOS error code of the last reported failure
  bool short_write = false;      // the last write wrote fewer bytes than asked
  std::int32_t last_result = 0;  // result of the last DOS call: handle, count, position or -1
};

extern DosFileLayerState dos_file_layer_state;
void reset_dos_file_layer_state();

// Program start: the trace switch from LTLDEBUG and the retry count from RETRY_COUNT.
void init_dos_file_layer();
// RETRY_COUNT's value as a number: optional leading blanks and sign, then decimal digits,
// or "$" and hexadecimal digits; anything else 0. 0 means 5. A value below 1 or above
// 32767 is refused and gives 5 too.
std::int16_t parse_retry_count(std::string_view value);

// A DOS error code as the reports name it: "FILE NOT FOUND", "DIR NOT FOUND", "ACCESS DENIED",
// else the number.
std::string dos_error_text(int code);

// Each operation that takes a name first prepares it: trailing bytes 0 to 32 removed, cut
// to 64 characters, stored as the current file name. An empty name fails without DOS.

// access 0 read, 1 write, 2 read and write, always deny-none. Handle, or -1. A missing file
// gives -1 at once and silently; a missing directory is reported once; other failures are
// reported and retried up to the retry count.
int file_open(std::string_view name, int access);
// A new or truncated file with read-write access: handle, or -1 (reported).
int file_create(std::string_view name);
// Bytes read, or -1 after failure; a locked region (error 5) is retried up to the retry
// count. Returns 0 without reading when the retry count is below 1.
std::int32_t file_read(int handle, void* buffer, std::size_t count);
// Bytes written, or -1 (reported). Sets the short-write flag when fewer than count bytes
// were written, also when the write failed.
std::int32_t file_write(int handle, const void* buffer, std::size_t count);
// Method 0 from the start, 1 from the current position, 2 from the end. Returns the new
// position, or -1 (reported); file_position() gives the same afterwards.
std::int32_t file_seek(int handle, std::int32_t offset, int method);
// Seeks to record_size * record_number (32 bits) with the method; reported as "RSEEK".
std::int32_t file_seek_record(int handle, std::uint16_t record_size, std::int32_t record_number,
                              int method);
// The 32-bit position that the last seek produced.
std::int32_t file_position();
// Positions a text file for appending: before the first 1Ah of its last 128-byte block, or
// at its end. When the last block cannot be read, the position is the end of the file.
void file_seek_for_append(int handle);
// Replaces the whole contents of a file and keeps it the file it was (its name as found, a
// link, its mode and owner; platform_dos_replace_file). The bytes written, fewer when the disk
// is full (the file then keeps its old contents, and the short-write flag is set), or -1
// (reported as "CREAT").
std::int32_t file_replace(std::string_view name, std::string_view bytes);
// Errors of close and delete are ignored.
void file_close(int handle);
void file_delete(std::string_view name);
// Whether any directory entry (files, directories, hidden or not) matches the name; traced
// when the trace switch is on.
bool dos_exists(std::string_view name);
// The name last opened or created under a handle from 2 to 10; empty otherwise.
Text<64> name_of_handle(int handle);

}  // namespace lintel
