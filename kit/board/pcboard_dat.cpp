/*
 * Turns PCBOARD.DAT into board_config in one forward pass. The helpers ending in _at skip to a
 * numbered line and read it in the wanted form; they share a LinePosition, so line numbers must
 * rise from call to call. The caller log path lands in call_info instead. load_board_config wraps
 * this for start-up and applies the default colour to the local screen; pcboard_sys must be filled
 * before it runs, because the seven-bit flag is taken from there.
 */
#include "kit/board/pcboard_dat.h"

#include "kit/board/call_info.h"
#include "kit/board/pcboard_readbas.h"
#include "kit/board/pcboard_sys.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/fatal_error.h"
#include "kit/files/trace_output.h"
#include "kit/util/paths.h"

namespace lintel {

BoardConfig board_config;

namespace {

// A heap text added to BoardConfig must be listed here too, or assigning BoardConfig{} afterwards
// drops its pointer unfreed. The caller log path is absent because call_info holds it.
void free_heap_texts(BoardConfig& c) {
  HeapText* texts[] = {&c.sysop_name,       &c.users_path,          &c.file_security_path,
                       &c.node_status_path, &c.logoff_display_file, &c.offhook_command,
                       &c.node_number,      &c.board_name};
  for (HeapText* t : texts) freestr(*t);
  for (HeapText& t : c.sysop_texts) freestr(t);
}

// PCBOARD.DAT is read from top to bottom; the lines the kit does not use are skipped.
struct LinePosition {
  int lines_read = 0;
};

// Skips to `line`, so that the next read is that line.
void go_to_line(LinePosition& at, int line) {
  skip_lines(line - 1 - at.lines_read);
  // Counts the line the caller is about to read, so exactly one read must follow each go_to_line.
  at.lines_read = line;
}

// Skips to `line` and reads it in one of READBAS's ways.
Text<255> line_at(LinePosition& at, int line, std::size_t n) {
  go_to_line(at, line);
  return read_line(n);
}
Text<255> raw_line_at(LinePosition& at, int line, std::size_t n) {
  go_to_line(at, line);
  return read_raw_line(n);
}
bool flag_at(LinePosition& at, int line) {
  go_to_line(at, line);
  return read_flag();
}
std::int16_t number_at(LinePosition& at, int line) {
  go_to_line(at, line);
  return read_number();
}
void heap_line_at(LinePosition& at, int line, HeapText& text) {
  go_to_line(at, line);
  read_heap_line(text);
}

}  // namespace

void reset_board_config_state() {
  free_heap_texts(board_config);
  board_config = BoardConfig{};
}

std::uint8_t com_port_of_line(const Text<255>& line) {
  // at() counts from 1: "COM2" gives '2', hence port 2.
  std::uint8_t fourth = line.at(4);
  if (fourth < '0' || fourth > '9') return 0;  // 'E' of NONE, a short line, no digit
  return static_cast<std::uint8_t>(fourth - '0');
}

Text<12> default_colour_of(const Text<255>& line111, const Text<255>& line110) {
  Text<12> colour(line111 == "1" ? std::string_view("0;1") : line111.view());
  colour += ';';
  colour += line110;
  return colour;
}

bool read_board_config_file(const Text<65>& path, BoardConfig& c) {
  // The old texts go before the open is tried, so a false return leaves the config at its
  // defaults, not at its previous contents.
  free_heap_texts(c);
  c = BoardConfig{};
  if (!openfile(path)) return false;

  LinePosition at;
  Text<255> version = line_at(at, 1, 255);
  // Positions count after line_at has trimmed leading blanks: in "PCBOARD.DAT version 14.0" the
  // digits of 14 are characters 21 and 22.
  c.untested_version = !(version.at(21) == '1' && version.at(22) == '4');
  heap_line_at(at, 2, c.sysop_name);
  c.local_graphics = flag_at(at, 5);
  heap_line_at(at, 29, c.users_path);
  heap_line_at(at, 30, call_info.caller_log_path);
  heap_line_at(at, 33, c.file_security_path);
  heap_line_at(at, 41, c.node_status_path);
  heap_line_at(at, 47, c.logoff_display_file);
  c.com_port = com_port_of_line(line_at(at, 52, 254));
  heap_line_at(at, 56, c.offhook_command);
  c.ignore_cts = flag_at(at, 57);
  c.offhook_after_call = flag_at(at, 61);
  c.accept_all_input = flag_at(at, 71);
  c.exit_to_dos = flag_at(at, 78);
  c.apply_expiration = flag_at(at, 81);
  c.esc_in_line_input = flag_at(at, 82);
  c.keyboard_timeout = number_at(at, 89);
  c.networked = flag_at(at, 90);
  heap_line_at(at, 91, c.node_number);
  c.chat_check_seconds = number_at(at, 93);
  heap_line_at(at, 94, c.board_name);
  c.archive_extension = raw_line_at(at, 96, 4);
  for (int i = 0; i < 10; ++i) heap_line_at(at, 97 + i, c.sysop_texts[i]);
  // Read in the file's order: line 110 before line 111.
  Text<255> line110 = raw_line_at(at, 110, 10);
  Text<255> line111 = raw_line_at(at, 111, 4);
  c.default_colour = default_colour_of(line111, line110);
  c.event_set = flag_at(at, 112);
  c.event_time = line_at(at, 113, 7);
  c.event_minutes_before = number_at(at, 114);
  c.event_keeps_time = flag_at(at, 116);
  c.printer_number = number_at(at, 119);
  // Also gives back the DOS memory block that openfile took for reading.
  closefile();

  // Each node of a networked board writes its own caller log.
  if (c.networked) {
    savestr_append(call_info.caller_log_path, Text<128>(heap_text_view(c.node_number)));
  }
  return true;
}

void load_board_config() {
  Text<50> path = path_join(call_info.system_directory, "PCBOARD.DAT");
  if (!read_board_config_file(path, board_config)) cant_open_error(kCantOpenBoardConfig);
  // Both go to the local screen only, never to the caller.
  TextFile& screen = trace_output_state.standard_output;
  if (board_config.untested_version) {
    text_write(screen, "Warning: not tested with this version of PCBoard!\r\n");
  }
  text_write(screen, "\x1b[" + board_config.default_colour + "m");
  text_flush(screen);
  call_info.seven_bit_input = pcboard_sys.block.graphics == '7';
}

}  // namespace lintel
