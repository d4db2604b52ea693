// The kit's text files: every text file of the program is read and written through these,
// over the DOS file layer, so all of them open deny-none with its retries and reports.
//
// Lines are written with CR LF. On reading a line ends at LF, CR bytes are dropped and byte
// 1Ah marks the end of the data. Data reaches DOS when the 128-byte buffer is full and at
// close (or text_flush); a failed write is reported by the DOS file layer only.
// A file bound to the standard output passes every write on at once, as a device does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/files/dos_file_layer.h"
#include "kit/util/text.h"

namespace lintel {

enum class TextMode : std::uint8_t { closed, input, output };

constexpr std::size_t kTextBufferSize = 128;

// I/O results of the text operations: 0 is success.
constexpr int kTextIoOk = 0;
constexpr int kTextIoNotOpen = 2;  // the open, rewrite or append got no handle

struct TextFile {
  std::int16_t handle = -1;  // -1 when not open
  TextMode mode = TextMode::closed;
  Text<64> name;
  std::uint8_t buffer[kTextBufferSize] = {};
  std::uint16_t buffer_position = 0;    // next byte to take or give
  std::uint16_t buffer_end = 0;         // bytes valid in the buffer (input)
  bool is_device = false;               // the standard output: writes go out at once
  std::uint8_t* read_buffer = nullptr;  // the owner's larger input buffer, if any
  std::uint16_t read_buffer_size = 0;
};

// Stores the name (cut to 64 characters); the file is closed, nothing is opened yet.
void text_bind(TextFile& file, std::string_view name);
// Makes the file the program's standard output (DOS handle 1), open for output.
void text_bind_standard_output(TextFile& file);

// Each returns 0, or non-zero when no handle was obtained (the file then stays closed).
int text_reset(TextFile& file);    // open for reading (read access, with retries)
int text_rewrite(TextFile& file);  // create or truncate, for output
int text_append(TextFile& file);   // open for output at the end (before a final 1Ah), or create

// Input is read through the owner's buffer of `size` bytes from now on, in one DOS read per
// filling (nullptr or 0: the file's own 128 bytes again). Set it right after text_reset; the
// owner keeps the buffer until the file is closed.
void text_set_read_buffer(TextFile& file, std::uint8_t* buffer, std::uint16_t size);

// Writes out what is buffered (output), closes the handle and empties the buffer. A file
// bound to the standard output only flushes; handle 1 stays open.
void text_close(TextFile& file);
// Writes out what is buffered without closing. Returns 0, or 105 when not open for output.
int text_flush(TextFile& file);

// Output; each returns 0, or 105 (file not open for output). A failed DOS write is not an
// I/O error here: the DOS file layer has reported it.
int text_write(TextFile& file, std::string_view s);
int text_write_line(TextFile& file, std::string_view s);  // s, then CR LF

// Reads the rest of the current line: at most width characters are stored in line, the
// rest of the line is skipped. Returns 0, or 104 (file not open for input). At the end of
// the file line is empty.
int text_read_line(TextFile& file, std::size_t width, Text<255>& line);
template <std::size_t N>
int text_read_line(TextFile& file, Text<N>& line) {
  Text<255> whole;
  int result = text_read_line(file, N, whole);
  line = whole;
  return result;
}

// Reads a number as the language's readln does: skips blanks (spaces, tabs, line ends),
// takes one blank-delimited token, then skips the rest of its line. No token before the end
// of the file reads as 0. A token that is not a decimal number (optional sign, digits) or
// lies outside 32 bits ends the program with run-time error 106 (invalid numeric format);
// 104 is the same for a file not open for input.
std::int32_t text_read_number(TextFile& file);

// One byte of input; false at the end of the data (the 1Ah mark or the end of the file).
// CR and LF are delivered like any other byte.
bool text_read_char(TextFile& file, char& c);
// True when no byte is left before the end of the data (or the file is not open for input).
bool text_eof(TextFile& file);

// The fast line reader for a file open for reading: width is the size of the caller's
// destination including its length byte (2 to 256), so at most width - 1 characters come
// back; the byte after them is dropped and the rest of the line is the next call's. LF ends
// a line, CR is dropped, 1Ah ends a line and is consumed. Refills take one DOS read with no
// retries and no report. When the data is at its end and nothing was stored, the result is
// the single character 1Ah.
Text<255> read_line_fast(TextFile& file, std::size_t width);

}  // namespace lintel
