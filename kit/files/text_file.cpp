#include "kit/files/text_file.h"

#include <algorithm>
#include <cstring>

#include "kit/files/dos_file_layer.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/runtime.h"

namespace lintel {

namespace {

constexpr int kEnd = -1;  // no byte left before the end of the data
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

// The buffer input is read into: the owner's when one is set, else the file's own.
std::uint8_t* input_buffer(TextFile& file) {
  return file.read_buffer != nullptr ? file.read_buffer : file.buffer;
}
std::uint16_t input_buffer_size(const TextFile& file) {
  return file.read_buffer != nullptr ? file.read_buffer_size : kTextBufferSize;
}

void empty_buffer(TextFile& file) {
  file.buffer_position = 0;
  file.buffer_end = 0;
}

// Input refill through the DOS file layer (with its retries); a failed read is the end.
bool refill(TextFile& file) {
  std::int32_t got = file_read(file.handle, input_buffer(file), input_buffer_size(file));
  file.buffer_position = 0;
  file.buffer_end = static_cast<std::uint16_t>(std::max<std::int32_t>(got, 0));
  return file.buffer_end > 0;
}

// The next byte without taking it; the 1Ah mark stays in place and keeps ending the data.
int peek(TextFile& file) {
  if (file.buffer_position >= file.buffer_end && !refill(file)) return kEnd;
  char c = static_cast<char>(input_buffer(file)[file.buffer_position]);
  return c == kEndOfFileMark ? kEnd : static_cast<unsigned char>(c);
}

void take(TextFile& file) {
  ++file.buffer_position;
}

void skip_rest_of_line(TextFile& file) {
  for (int c = peek(file); c != kEnd; c = peek(file)) {
    take(file);
    if (c == kLineFeed) return;
  }
}

bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == kCarriageReturn || c == kLineFeed;
}

void close_if_open(TextFile& file) {
  if (file.mode != TextMode::closed) text_close(file);
}

void opened(TextFile& file, int handle, TextMode mode) {
  file.handle = static_cast<std::int16_t>(handle);
  file.mode = handle >= 0 ? mode : TextMode::closed;
  empty_buffer(file);
}

// A number as the language's conversion reads it: optional sign, then decimal digits.
bool parse_number(std::string_view token, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (token[0] == '+' || token[0] == '-') {
    negative = token[0] == '-';
    i = 1;
  }
  if (i == token.size()) return false;
  std::int64_t n = 0;
  for (; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return false;
    n = n * 10 + (token[i] - '0');
    if (n > std::int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) n = -n;
  if (n > INT32_MAX || n < INT32_MIN) return false;
  value = static_cast<std::int32_t>(n);
  return true;
}

}  // namespace

void text_bind(TextFile& file, std::string_view name) {
  file = TextFile{};
  file.name = name;
}

void text_bind_standard_output(TextFile& file) {
  file = TextFile{};
  file.handle = kDosStandardOutput;
  file.mode = TextMode::output;
  file.is_device = true;
}

int text_reset(TextFile& file) {
  close_if_open(file);
  opened(file, file_open(file.name.view(), kDosAccessRead), TextMode::input);
  return file.mode == TextMode::closed ? kTextIoNotOpen : kTextIoOk;
}

int text_rewrite(TextFile& file) {
  close_if_open(file);
  opened(file, file_create(file.name.view()), TextMode::output);
  return file.mode == TextMode::closed ? kTextIoNotOpen : kTextIoOk;
}

int text_append(TextFile& file) {
  close_if_open(file);
  int handle;
  if (dos_exists(file.name.view())) {
    handle = file_open(file.name.view(), kDosAccessReadWrite);
    if (handle >= 0) file_seek_for_append(handle);
  } else {
    handle = file_create(file.name.view());
  }
  opened(file, handle, TextMode::output);
  return file.mode == TextMode::closed ? kTextIoNotOpen : kTextIoOk;
}

int text_flush(TextFile& file) {
  if (file.mode != TextMode::output) return kErrorFileNotOpenForOutput;
  if (file.buffer_position > 0) {
    // Emptied first: a report about this very write may be written into the buffer.
    std::uint8_t out[kTextBufferSize];
    std::uint16_t count = file.buffer_position;
    std::memcpy(out, file.buffer, count);
    empty_buffer(file);
    file_write(file.handle, out, count);
  }
  return kTextIoOk;
}

void text_close(TextFile& file) {
  if (file.mode == TextMode::output) text_flush(file);
  if (file.is_device) return;  // the standard output stays open
  if (file.mode != TextMode::closed) file_close(file.handle);
  file.handle = -1;
  file.mode = TextMode::closed;
  empty_buffer(file);
}

int text_write(TextFile& file, std::string_view s) {
  if (file.mode != TextMode::output) return kErrorFileNotOpenForOutput;
  if (file.is_device) {
    // Nothing is ever buffered for a device, so there is nothing to flush first.
    if (!s.empty()) file_write(file.handle, s.data(), s.size());
    return kTextIoOk;
  }
  while (!s.empty()) {
    std::size_t room = kTextBufferSize - file.buffer_position;
    std::size_t n = std::min(room, s.size());
    std::memcpy(file.buffer + file.buffer_position, s.data(), n);
    file.buffer_position = static_cast<std::uint16_t>(file.buffer_position + n);
    s.remove_prefix(n);
    if (file.buffer_position == kTextBufferSize) text_flush(file);
  }
  return kTextIoOk;
}

int text_write_line(TextFile& file, std::string_view s) {
  if (file.mode != TextMode::output) return kErrorFileNotOpenForOutput;
  if (file.is_device) {
    // One write for the whole line, so a line on the screen arrives in one piece.
    std::string line(s);
    line += "\r\n";
    return text_write(file, line);
  }
  text_write(file, s);
  return text_write(file, "\r\n");
}

int text_read_line(TextFile& file, std::size_t width, Text<255>& line) {
  line.clear();
  if (file.mode != TextMode::input) return kErrorFileNotOpenForInput;
  for (int c = peek(file); c != kEnd; c = peek(file)) {
    take(file);
    if (c == kLineFeed) break;
    if (c == kCarriageReturn) continue;
    if (line.size() < width) line.push_back(static_cast<std::uint8_t>(c));
  }
  return kTextIoOk;
}

std::int32_t text_read_number(TextFile& file) {
  if (file.mode != TextMode::input) runtime_error(kErrorFileNotOpenForInput);
  while (is_blank(peek(file))) take(file);
  Text<255> token;
  for (int c = peek(file); c != kEnd && !is_blank(c); c = peek(file)) {
    take(file);
    token.push_back(static_cast<std::uint8_t>(c));
  }
  if (token.empty()) return 0;  // the end of the file: no digits left
  std::int32_t value = 0;
  if (!parse_number(token.view(), value)) runtime_error(kErrorInvalidNumericFormat);
  skip_rest_of_line(file);
  return value;
}

bool text_read_char(TextFile& file, char& c) {
  if (file.mode != TextMode::input) return false;
  int next = peek(file);
  if (next == kEnd) return false;
  take(file);
  c = static_cast<char>(next);
  return true;
}

void text_set_read_buffer(TextFile& file, std::uint8_t* buffer, std::uint16_t size) {
  file.read_buffer = size > 0 ? buffer : nullptr;
  file.read_buffer_size = size > 0 ? size : 0;
  empty_buffer(file);
}

bool text_eof(TextFile& file) {
  return file.mode != TextMode::input || peek(file) == kEnd;
}

Text<255> read_line_fast(TextFile& file, std::size_t width) {
  width = std::clamp<std::size_t>(width, 2, 256);
  std::size_t keep = width - 1;
  Text<255> line;
  if (file.mode != TextMode::input) return Text<255>(std::string_view(&kEndOfFileMark, 1));
  std::uint8_t* buffer = input_buffer(file);
  for (;;) {
    if (file.buffer_position >= file.buffer_end) {
      // One plain DOS read: no retries, no report; a failure is the end of the data.
      DosResult r = platform_dos_read(file.handle, buffer, input_buffer_size(file));
      file.buffer_position = 0;
      file.buffer_end = r.ok() ? static_cast<std::uint16_t>(r.value) : 0;
      if (file.buffer_end == 0) break;
    }
    char c = static_cast<char>(buffer[file.buffer_position++]);
    if (c == kLineFeed || c == kEndOfFileMark) return line;
    if (c == kCarriageReturn) continue;
    if (line.size() == keep) return line;  // the width-th byte is dropped
    line.append(c);
  }
  if (line.empty()) return Text<255>(std::string_view(&kEndOfFileMark, 1));
  return line;
}

}  // namespace lintel
