#include "kit/line/status_line.h"

#include <string>
#include <string_view>
#include "kit/line/serial_port.h"
#include "kit/line/sysop_screen.h"

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_fields.h"
#include "kit/board/pcboard_sys.h"
#include "kit/board/pcboard_users.h"
#include "kit/util/dates.h"
#include "kit/util/heap_text.h"
#include "kit/util/numbers.h"
#include "platform/screen/text_screen.h"

namespace lintel {

StatusLineState status_line_state;

namespace {

StatusLineSwitchesSource switches_source = nullptr;

constexpr int kConferencesShown = 70;
constexpr std::string_view kKeyHelpLine1 =
    "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v";
constexpr std::string_view kKeyHelpLine2 =
    "  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ";

StatusLineSwitches current_switches() {
  return switches_source();
}

// Status text goes to the screen as it is, past the ANSI interpreter: the caller's own fields
// (name, city, phones, comments) must not move the cursor or start a sequence, so their
// control bytes show as blanks.
void put(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  platform_screen_write(shown);
}

void put_char(char c) {
  put(std::string_view(&c, 1));
}

// Blanks to column 79, then the rest of the row in the same colour without moving the cursor,
// so the bottom row never scrolls the screen.
void pad() {
  con_to_column(79);
  con_clear_eol();
}

// Leaves row R + 1 for the start of row R + 2.
void end_first_line() {
  pad();
  con_gotoxy(1, sysop_screen.status_row + 2);
}

void node_prefix() {
  if (board_config.networked) {
    con_normal_colour();
    put(heap_text_view(board_config.node_number));
    put(" ");
    con_inverse_colour();
  } else {
    put(" ");
  }
}

void draw_normal() {
  const PcboardSysBlock& sys = pcboard_sys.block;
  node_prefix();
  put("(");
  put(call_info.speed_text);
  if (flag_is_on(sys.error_correcting)) put("E");
  put(") ");
  put(call_info.caller_name);
  put(" - ");
  put(user_record.city.raw());
  con_to_column(67 - static_cast<int>(call_info.program_name.size()));
  put(call_info.program_name);
  put(" ");
  put(sys.logon_time.raw());
  con_blink_colour();
  put_char(sys.sysop_request);
  con_inverse_colour();
  put(time_text());
  put(" ");
  end_first_line();

  if (call_info.effective_security > 0) {
    put(" (");
    put(yymmdd_display(Text<8>(user_record.last_call_date.raw())));
    put(")  #On=");
    put(word_text(user_record.calls.word()));
    put("  Sec");
    put(int_text(call_info.current_conference));
    put("=");
    put(int_text(call_info.effective_security));
    put("  Up=");
    put(word_text(user_record.uploads.word()));
    put("/");
    put(kbytes_text(user_record.total_uploaded));
    put("  Dn=");
    put(word_text(user_record.downloads.word()));
    put("/");
    put(kbytes_text(user_record.total_downloaded));
  }
  StatusLineSwitches switches = current_switches();
  put("  (");
  if (flag_is_on(sys.printer)) put("P");
  if (flag_is_on(sys.page_bell)) put("B");
  if (flag_is_on(sys.caller_alarm)) put("A");
  put(")");
  if (switches.printer_echo) put("P");
  if (switches.debug_capture_open) put("F");
  con_to_column(66);
  put_char(call_state.activity_code);
  put(" (Home)=Help ");
  pad();
}

void draw_key_help() {
  platform_screen_write(kKeyHelpLine1);            // the arrows are glyphs 18h and 19h
  put(call_info.kit_version.view().substr(0, 3));  // "3.4" of "3.40 of ..."
  end_first_line();
  put(kKeyHelpLine2);
  pad();
}

// One column per conference from the offset on: M for the main board, the tens digit at every
// tenth (and the hundreds digit just before it), a dot between, blanks past the highest.
std::string conference_ruler(int offset, int highest) {
  std::string ruler(6 + kConferencesShown, ' ');
  for (int i = 0; i < kConferencesShown; ++i) {
    int c = i + offset;
    char& column = ruler[6 + i];
    if (c == 0) {
      column = 'M';
    } else if (c > highest) {
      column = ' ';
    } else if (c % 10 == 0) {
      column = static_cast<char>('0' + (c / 10) % 10);
      if (c >= 100) ruler[6 + i - 1] = static_cast<char>('0' + (c / 100) % 10);
    } else {
      column = '.';
    }
  }
  return ruler;
}

void draw_areas(bool again) {
  StatusLineState& s = status_line_state;
  int highest = call_info.highest_conference_number;
  if (again && s.area_offset + kConferencesShown < highest) {
    s.area_offset = static_cast<std::uint16_t>(s.area_offset + kConferencesShown);
  } else {
    s.area_offset = 0;
  }
  node_prefix();
  put(conference_ruler(s.area_offset, highest));
  end_first_line();
  // The columns show the conferences the caller is registered in; this system loads no
  // registration table, so none is marked.
  put(" Areas: ");
  pad();
}

void draw_caller_details() {
  node_prefix();
  put(" ");
  put(user_record.business_phone.raw());
  put(" /  ");
  put(user_record.home_phone.raw());
  put("  E/D: ");
  put(user_record.expiration_date.raw());
  put("  P/W: ************");
  end_first_line();
  put("  C1: ");
  put(user_record.comment1.raw());
  put("   C2: ");
  put(user_record.comment2.raw());
  pad();
}

}  // namespace

void reset_status_line_state() {
  status_line_state = StatusLineState{};
  switches_source = nullptr;
}

void set_status_line_source(StatusLineSwitchesSource source) {
  switches_source = source;
}

bool status_line_source_filled() {
  return switches_source != nullptr;
}

void select_activity(char code) {
  if (code == call_state.activity_code) return;
  call_state.activity_code = code;
  status_line(0);
}

void status_init() {
  int status_row = sysop_screen.status_row;
  // Text on the bottom rows scrolls up out of what becomes the status area.
  if (con_where_y() > status_row) platform_screen_write("\r\n\r\n");
  con_caller_window(status_row);
  con_gotoxy(1, status_row);
  // A host terminal narrower than 80 columns keeps the right end of the status rows.
  platform_screen_set_fitted_rows(platform_screen_rows() - status_row);
  status_line(0);
}

void status_line(std::uint8_t mode) {
  con_save_attr();
  check_carrier();
  int status_row = sysop_screen.status_row;
  int column = con_where_x();
  int row = con_where_y();
  if (row > status_row) row = status_row;
  bool again = status_line_state.last_mode == 2;
  con_full_window();
  con_gotoxy(1, status_row + 1);
  con_inverse_colour();
  if (flag_is_on(pcboard_sys.block.display)) {
    switch (mode) {
      case 1:
        draw_key_help();
        break;
      case 2:
        draw_areas(again);
        break;
      case 3:
        draw_caller_details();
        break;
      default:
        draw_normal();
        break;
    }
  } else {
    con_normal_colour();
    con_clear_screen();
    column = 1;
    row = 1;
  }
  con_caller_window(status_row);
  con_gotoxy(column, row);
  status_line_state.last_mode = mode;
  con_restore_attr();
  // Last, since every console operation brings the cursor back; with the display off
  // nothing more is written to the screen to do so.
  if (!flag_is_on(pcboard_sys.block.display)) con_hide_cursor();
}

void status_remove() {
  int status_row = sysop_screen.status_row;
  con_full_window();
  con_gotoxy(1, status_row + 2);
  con_clear_eol();
  con_gotoxy(1, status_row + 1);
  con_clear_eol();
  con_gotoxy(1, status_row);
  platform_screen_set_fitted_rows(0);
}

}  // namespace lintel
