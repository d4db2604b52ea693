/*
 * Fills a BoardConfig from PCBOARD.DAT in a single forward pass, and derives the COM port and the
 * default colour from the raw lines. The file being read is shared state behind openfile,
 * read_line and closefile, so no handle is passed along. load_board_config finds the file through
 * call_info and ends by using pcboard_sys, so both must be filled before it runs.
 */
#include "kit/lifecycle/pcboard_dat.h"

#include "kit/files/dos_file_layer.h"
#include "kit/lifecycle/call_info.h"
#include "kit/lifecycle/errors.h"
#include "kit/lifecycle/pcboard_readbas.h"
#include "kit/lifecycle/pcboard_sys.h"
#include "kit/util/paths.h"

BoardConfig board_config;

namespace {

// Both callers overwrite the struct with a fresh BoardConfig straight after this and rely on it to
// release the old texts, so a HeapText added to BoardConfig has to be listed here too.
void free_heap_texts(BoardConfig& c) {
  HeapText* texts[] = {&c.sysop_name,       &c.users_path,          &c.file_security_path,
                       &c.node_status_path, &c.logoff_display_file, &c.offhook_command,
                       &c.node_number,      &c.board_name};
  for (HeapText* t : texts) freestr(*t);
  for (HeapText& t : c.sysop_texts) freestr(t);
}

// PCBOARD.DAT is read from top to bottom; the lines the kit does not use are skipped.
struct LinePosition {
  // After go_to_line this already counts the line the caller is about to read.
  int lines_read = 0;
};

// Skips to `line`, so that the next read is that line.
void go_to_line(LinePosition& at, int line) {
  skip_lines(line - 1 - at.lines_read);
  at.lines_read = line;
}

}  // namespace

void reset_board_config_state() {
  free_heap_texts(board_config);
  board_config = BoardConfig{};
}

// Takes the single digit in the fourth place: "COM2" gives 2. Zero means no port.
std::uint8_t com_port_of_line(const Text<255>& line) {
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

// When the file cannot be opened, c has already been emptied and holds the defaults. The caller
// log path is stored in call_info, outside c.
bool read_board_config_file(const Text<65>& path, BoardConfig& c) {
  free_heap_texts(c);
  c = BoardConfig{};
  if (!openfile(path)) return false;

  LinePosition at;
  go_to_line(at, 1);
  Text<255> version = read_line(255);
  c.untested_version = !(version.at(21) == '1' && version.at(22) == '4');
  go_to_line(at, 2);
  read_heap_line(c.sysop_name);
  go_to_line(at, 5);
  c.local_graphics = read_flag();
  go_to_line(at, 29);
  read_heap_line(c.users_path);
  go_to_line(at, 30);
  read_heap_line(call_info.caller_log_path);
  go_to_line(at, 33);
  read_heap_line(c.file_security_path);
  go_to_line(at, 41);
  read_heap_line(c.node_status_path);
  go_to_line(at, 47);
  read_heap_line(c.logoff_display_file);
  go_to_line(at, 52);
  c.com_port = com_port_of_line(read_line(254));
  go_to_line(at, 56);
  read_heap_line(c.offhook_command);
  go_to_line(at, 57);
  c.ignore_cts = read_flag();
  go_to_line(at, 61);
  c.offhook_after_call = read_flag();
  go_to_line(at, 71);
  c.accept_all_input = read_flag();
  go_to_line(at, 78);
  c.exit_to_dos = read_flag();
  go_to_line(at, 81);
  c.apply_expiration = read_flag();
  go_to_line(at, 82);
  c.esc_in_line_input = read_flag();
  go_to_line(at, 89);
  c.keyboard_timeout = read_number();
  go_to_line(at, 90);
  c.networked = read_flag();
  go_to_line(at, 91);
  read_heap_line(c.node_number);
  go_to_line(at, 93);
  c.chat_check_seconds = read_number();
  go_to_line(at, 94);
  read_heap_line(c.board_name);
  go_to_line(at, 96);
  c.archive_extension = read_raw_line(4);
  for (int i = 0; i < 10; ++i) {
    go_to_line(at, 97 + i);
    read_heap_line(c.sysop_texts[i]);
  }
  go_to_line(at, 110);
  Text<255> line110 = read_raw_line(10);
  go_to_line(at, 111);
  Text<255> line111 = read_raw_line(4);
  c.default_colour = default_colour_of(line111, line110);
  go_to_line(at, 112);
  c.event_set = read_flag();
  go_to_line(at, 113);
  c.event_time = read_line(7);
  go_to_line(at, 114);
  c.event_minutes_before = read_number();
  go_to_line(at, 116);
  c.event_keeps_time = read_flag();
  go_to_line(at, 119);
  c.printer_number = read_number();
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
  TextFile& screen = dos_file_layer_state.standard_output;
  if (board_config.untested_version) {
    text_write(screen, "Warning: not tested with this version of PCBoard!\r\n");
  }
  text_write(screen, "\x1b[" + board_config.default_colour + "m");
  text_flush(screen);
  // Comes from the PCBOARD.SYS block, not from the file just read.
  call_info.seven_bit_input = pcboard_sys.block.graphics == '7';
}
