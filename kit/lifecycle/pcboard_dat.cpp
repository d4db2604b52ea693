#include "kit/lifecycle/pcboard_dat.h"

#include "kit/files/dos_file_layer.h"
#include "kit/lifecycle/call_info.h"
#include "kit/lifecycle/errors.h"
#include "kit/lifecycle/pcboard_readbas.h"
#include "kit/lifecycle/pcboard_sys.h"
#include "kit/util/paths.h"

BoardConfig board_config;

namespace {

void free_heap_texts(BoardConfig& c) {
  HeapText* texts[] = {&c.sysop_name,       &c.users_path,          &c.file_security_path,
                       &c.node_status_path, &c.logoff_display_file, &c.offhook_command,
                       &c.node_number,      &c.board_name};
  for (HeapText* t : texts) freestr(*t);
  for (HeapText& t : c.sysop_texts) freestr(t);
}

// Reads PCBOARD.DAT from top to bottom; `go_to` skips the lines the kit does not use.
class LineCursor {
 public:
  void go_to(int line) {
    skip_lines(line - 1 - lines_read_);
    lines_read_ = line;
  }

 private:
  int lines_read_ = 0;
};

}  // namespace

void reset_board_config_state() {
  free_heap_texts(board_config);
  board_config = BoardConfig{};
}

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

bool read_board_config_file(const Text<65>& path, BoardConfig& c) {
  free_heap_texts(c);
  c = BoardConfig{};
  if (!openfile(path)) return false;

  LineCursor at;
  at.go_to(1);
  Text<255> version = read_line(255);
  c.untested_version = !(version.at(21) == '1' && version.at(22) == '4');
  at.go_to(2);
  read_heap_line(c.sysop_name);
  at.go_to(5);
  c.local_graphics = read_flag();
  at.go_to(29);
  read_heap_line(c.users_path);
  at.go_to(30);
  read_heap_line(call_info.caller_log_path);
  at.go_to(33);
  read_heap_line(c.file_security_path);
  at.go_to(41);
  read_heap_line(c.node_status_path);
  at.go_to(47);
  read_heap_line(c.logoff_display_file);
  at.go_to(52);
  c.com_port = com_port_of_line(read_line(254));
  at.go_to(56);
  read_heap_line(c.offhook_command);
  at.go_to(57);
  c.ignore_cts = read_flag();
  at.go_to(61);
  c.offhook_after_call = read_flag();
  at.go_to(71);
  c.accept_all_input = read_flag();
  at.go_to(78);
  c.exit_to_dos = read_flag();
  at.go_to(81);
  c.apply_expiration = read_flag();
  at.go_to(82);
  c.esc_in_line_input = read_flag();
  at.go_to(89);
  c.keyboard_timeout = read_number();
  at.go_to(90);
  c.networked = read_flag();
  at.go_to(91);
  read_heap_line(c.node_number);
  at.go_to(93);
  c.chat_check_seconds = read_number();
  at.go_to(94);
  read_heap_line(c.board_name);
  at.go_to(96);
  c.archive_extension = read_raw_line(4);
  for (int i = 0; i < 10; ++i) {
    at.go_to(97 + i);
    read_heap_line(c.sysop_texts[i]);
  }
  at.go_to(110);
  Text<255> line110 = read_raw_line(10);
  at.go_to(111);
  Text<255> line111 = read_raw_line(4);
  c.default_colour = default_colour_of(line111, line110);
  at.go_to(112);
  c.event_set = read_flag();
  at.go_to(113);
  c.event_time = read_line(7);
  at.go_to(114);
  c.event_minutes_before = read_number();
  at.go_to(116);
  c.event_keeps_time = read_flag();
  at.go_to(119);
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
  call_info.seven_bit_input = pcboard_sys.block.graphics == '7';
}
