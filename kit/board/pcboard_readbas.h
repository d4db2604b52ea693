// READBAS: the reader of PCBoard's text files (PCBOARD.DAT, the file-security list). At most
// one file is open at a time; every operation works on that one.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/files/memory_blocks.h"
#include "kit/files/text_file.h"
#include "kit/util/heap_text.h"
#include "kit/util/text.h"

namespace lintel {

constexpr char kCtrlZ = 26;  // the one-character text every read gives at the end of the file

struct ReadbasState {
  bool open = false;
  Text<50> name;                 // the name the open file was opened with
  char comment_character = '#';  // becomes ';' once an answer translation file is read
  TextFile file;
  DosBlock buffer = nullptr;  // the read buffer, from DOS memory while a file is open
};

extern ReadbasState readbas_state;

// Closes a file left open.
void reset_readbas_state();

// Conversions of one raw line, as the readers below apply them.
//  clean_line: leading codes 0-32 removed; cut before the first comment character and then
//    trailing codes 0-32 removed. The Ctrl-Z text comes back unchanged.
//  flag_of_line: first character '-' or 'Y'.
//  number_of_line: first 9 characters, leading blanks skipped, the rest entirely a decimal
//    number (else 0), low 16 bits signed.
Text<255> clean_line(const Text<255>& raw, char comment_character);
bool flag_of_line(const Text<255>& raw);
std::int16_t number_of_line(const Text<255>& raw);

// Returns true when the file is open, with its 8704-byte read buffer taken from DOS memory
// (not enough memory ends the program). An empty name gives false.
bool openfile(const Text<65>& name);
void closefile();
bool readbas_end_of_file();

Text<255> read_raw_line(std::size_t n);  // the Ctrl-Z text at the end of the file
Text<255> read_line(std::size_t n);      // read_raw_line, then clean_line
bool read_flag();
std::int16_t read_number();
void read_heap_line(HeapText& ref);  // cut to 254 and stored with savestr
void skip_lines(int n);              // read_line(254) n times, keeping none of the lines

// One comma-separated field of at most n characters: blanks skipped, comment lines skipped,
// ends at a comma, a line end (CR LF, or a bare LF) or the end of the file. A longer field
// keeps its first n - 1 characters and its last one.
Text<255> read_field(std::size_t n);
Text<65> read_path_field();  // read_field(65), upper-cased, a final backslash removed
std::int16_t read_number_field();

}  // namespace lintel
