/*
 * Reads PCBoard's text files by line or by field through the one shared readbas_state, so a single
 * file is open at a time: openfile, the reads, closefile. Line readers take their text from
 * read_raw_line and pass it to a converter; read_field works byte by byte through next_char.
 * Running out of data is no error: a read then gives a lone Ctrl-Z, which the line converters turn
 * into false or 0.
 */
#include "kit/board/pcboard_readbas.h"

#include "kit/files/file_reports.h"
#include "kit/util/numbers.h"
#include "kit/util/strings.h"

namespace lintel {

ReadbasState readbas_state;

namespace {

constexpr std::uint16_t kReadBufferSize = 8704;

const Text<255> kCtrlZText(std::string_view(&kCtrlZ, 1));

bool is_ctrl_z_text(const Text<255>& s) {
  return s == kCtrlZText;
}

// The next byte of the file; Ctrl-Z once the data has ended.
char next_char() {
  char c = kCtrlZ;
  if (!readbas_state.open || !text_read_char(readbas_state.file, c)) return kCtrlZ;
  return c;
}

}  // namespace

void reset_readbas_state() {
  // Must come first, since it needs the open flag and the buffer that the assignment clears.
  closefile();
  readbas_state = ReadbasState{};
}

Text<255> clean_line(const Text<255>& raw, char comment_character) {
  // Returned before any trimming, so that callers can still recognise the end mark.
  if (is_ctrl_z_text(raw)) return raw;
  Text<255> s = raw;
  trim_leading(s);
  // find counts from 1 and gives 0 for no match. With '#' as the comment character, "5 # x"
  // becomes "5".
  std::size_t comment = s.find(std::string_view(&comment_character, 1));
  if (comment != 0) {
    s.truncate(comment - 1);
    trim_trailing(s);
  }
  return s;
}

bool flag_of_line(const Text<255>& raw) {
  return raw.first() == '-' || raw.first() == 'Y';
}

std::int16_t number_of_line(const Text<255>& raw) {
  // Nine characters hold at most 999999999, so value cannot overflow 32 bits.
  Text<9> s(raw.view());
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i == s.size()) return 0;
  std::int32_t value = 0;
  for (; i < s.size(); ++i) {
    // One character that is no digit makes the whole result 0, even a blank after the number.
    if (s[i] < '0' || s[i] > '9') return 0;
    value = value * 10 + (s[i] - '0');
  }
  if (negative) value = -value;
  // Keeps the low 16 bits: 40000 becomes 40000 - 65536 = -25536.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

bool openfile(const Text<65>& name) {
  if (name.empty()) return false;
  if (readbas_state.open) {
    report_file_trouble("?READBAS: openfile " + name + " during " + readbas_state.name + "!", true);
    closefile();
  }
  readbas_state.name = name;
  text_bind(readbas_state.file, name.view());
  // The buffer is requested only after this succeeds, so a missing file takes no memory and leaves
  // the state closed.
  if (text_reset(readbas_state.file) != kTextIoOk) return false;
  dos_getmem(readbas_state.buffer, kReadBufferSize);
  text_set_read_buffer(readbas_state.file, readbas_state.buffer, kReadBufferSize);
  readbas_state.open = true;
  return true;
}

void closefile() {
  if (!readbas_state.open) return;
  text_close(readbas_state.file);
  // Detached before the block is freed, or the file would keep a pointer to released memory.
  text_set_read_buffer(readbas_state.file, nullptr, 0);
  free_dos_block(readbas_state.buffer);
  readbas_state.open = false;
}

bool readbas_end_of_file() {
  return !readbas_state.open || text_eof(readbas_state.file);
}

Text<255> read_raw_line(std::size_t n) {
  if (readbas_end_of_file()) return kCtrlZText;
  Text<255> line = read_line_fast(readbas_state.file, 256);
  line.truncate(n);
  return line;
}

Text<255> read_line(std::size_t n) {
  // The cut comes before the cleaning, so leading blanks count toward n and a comment beyond n is
  // not seen.
  return clean_line(read_raw_line(n), readbas_state.comment_character);
}

bool read_flag() {
  return flag_of_line(read_raw_line(255));
}

std::int16_t read_number() {
  return number_of_line(read_raw_line(9));
}

void read_heap_line(HeapText& ref) {
  savestr(ref, read_raw_line(254));
}

void skip_lines(int n) {
  for (int i = 0; i < n; ++i) read_line(254);
}

Text<255> read_field(std::size_t n) {
  if (readbas_end_of_file()) return kCtrlZText;
  Text<255> field;
  char c = next_char();
  for (;;) {
    while (c == ' ') c = next_char();
    // A comment is recognised only where a field would start; its whole line is dropped and the
    // search resumes on the next.
    if (c != readbas_state.comment_character) break;
    while (c != '\n' && c != kCtrlZ) c = next_char();
    c = next_char();
  }
  // A bare line feed ends a field too: a list written on this host has no carriage returns.
  while (c != ',' && c != '\r' && c != '\n' && c != kCtrlZ) {
    if (field.size() < n) {
      field += c;
    } else {
      // Once full, the last character is overwritten: "ABCDE" with n = 3 gives "ABE". n must be at
      // least 1, since size() - 1 is the index.
      field.set(field.size() - 1, static_cast<std::uint8_t>(c));
    }
    c = next_char();
  }
  // Takes the line feed of a CR LF pair, which would otherwise read as an empty field next time.
  if (c == '\r') next_char();
  return field;
}

Text<65> read_path_field() {
  Text<65> path = read_field(65);
  upper_case(path);
  // One trailing backslash goes, so "C:\PCB\" becomes "C:\PCB" and "C:\" becomes "C:".
  if (path.last() == '\\') path.pop_back();
  return path;
}

std::int16_t read_number_field() {
  return digits_int(read_field(10));
}

}  // namespace lintel
