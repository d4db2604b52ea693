// Console output: the one path every byte to the caller and the sysop takes,
// the line counter and the screen bookkeeping that paging and line input use.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/console/line_counter.h"
#include "kit/util/text.h"

namespace lintel {

struct OutputState {
  bool graphics = false;  // the caller accepts ANSI sequences
  // The display, printer and caller-alarm switches are fields of the PCBOARD.SYS
  // image (pcboard_sys.block): output reaches the local screen while the display
  // field begins with '-', log lines the printer while the printer field does,
  // and a leading blank in the alarm field keeps bells off the local screen. The
  // printer is the one PCBOARD.DAT names (board_config.printer_number).
  bool printer_echo = false;       // the sysop copies all output to the printer
  bool sysop_keys_enabled = true;  // local extended keys go to the sysop functions
  LineCounter line_counter;
  Text<30> current_colour;              // the last colour sequence produced
  Text<255> current_line;               // what was sent since the last carriage return
  Text<255> type_ahead;                 // local keys typed while output ran, oldest first
  std::uint8_t saved_attribute = 0x07;  // PC attribute remembered by @X00
  bool caller_log_failed = false;       // a write failed: the log is not tried again
  // The call has ended and its closing shows the last lines (the logoff file among them) to
  // the sysop and to a caller still on the line: nothing pages and nothing waits for a key.
  bool closing = false;
  // While a full-screen display runs: the row below it, where what the kit shows on its own
  // (the end of a call) and whatever follows must begin; 0 otherwise.
  std::uint8_t full_screen_end_row = 0;
};

extern OutputState output_state;

void reset_output_state();

// Keys the sysop types while the door is busy (output, a wait): Ctrl-K cancels the output,
// extended keys go to the sysop functions, the rest waits in the type-ahead.
void poll_local_keyboard();

// The central output step: serial port, debug capture, printer echo, local
// screen. No macro expansion. s is cut to 255.
void send_text(std::string_view s);
void send_char(std::uint8_t ch);
// Ends the output line and counts it.
void newline();
void send_line(std::string_view s);
// send_line of a text its owner is done with: sent from its own bytes rather than a copy, and
// left empty. A display file sends each of its lines so.
void send_and_clear_line(Text<255>& line);
// Macro expansion, then send_text.
void display(std::string_view s);
void display_line(std::string_view s);
void beep();
void spaces(std::uint8_t n);
// Erases the prompt line holding the prompt and n typed characters.
void clear_line(std::uint16_t n);
// ESC [ row ; col f, sent whatever the graphics flag says.
void position_cursor(std::uint8_t col, std::uint8_t row);
void clear_screen();
void clear_to_eol();
void colour_default();
// A full-screen display begins, with end_row free below it; leaving it puts the cursor at
// the start of that row, once (a report of the kit may have done so already).
void enter_full_screen(std::uint8_t end_row);
void leave_full_screen();

// Logged messages.
void print_text(std::string_view s);  // cut to 128
void log_line(std::string_view s);
// Leaves a full-screen display first, so that the report and what follows stay clear of it.
void show_and_log(std::string_view s, bool show);  // s cut to 128

}  // namespace lintel
