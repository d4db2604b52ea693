#include "kit/call/closing.h"

#include <algorithm>
#include <cstring>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_fields.h"
#include "kit/board/pcboard_sys.h"
#include "kit/board/pcboard_users.h"
#include "kit/board/time_used.h"
#include "kit/call/critical_section.h"
#include "kit/call/time_limits.h"
#include "kit/console/debug_capture.h"
#include "kit/console/display_files.h"
#include "kit/console/input.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/file_moving.h"
#include "kit/line/serial_port.h"
#include "kit/line/status_line.h"
#include "kit/util/dates.h"
#include "kit/util/heap_text.h"
#include "kit/util/numbers.h"
#include "kit/util/paths.h"
#include "platform/dos/runtime.h"

namespace lintel {

ClosingState closing_state;

namespace {

// Bytes 9 to 127 of PCBOARD.SYS hold the caller's facts; bytes 0 to 8 are the switches and
// the sysop request, which PCBoard keeps across calls.
constexpr std::size_t kCallerFactsStart = 9;
constexpr std::size_t kCallerFactsEnd = 127;

constexpr std::string_view kAsterisks =
    "**************************************************************";
static_assert(kAsterisks.size() == 62);

void blank_caller_facts() {
  auto* block = reinterpret_cast<std::uint8_t*>(&pcboard_sys.block);
  std::memset(block + kCallerFactsStart, ' ', kCallerFactsEnd - kCallerFactsStart + 1);
}

// A new day starts the minutes used today afresh.
void start_the_callers_day() {
  Text<6> today = date_yymmdd();
  if (user_record.last_call_date.raw() != today.view()) {
    user_record.last_call_date.set(today.view());
    user_record.minutes_today.set_int16(0);
  }
  user_record.last_call_time.set(pcboard_sys.block.logon_time.raw());
}

// Counts the call's minutes (the last one begun included) into the caller's day, on the same
// monotonic count as during the call, so a clock set forward or back charges nothing for it;
// the wall clock gives only the date. Across midnight only those since midnight belong to the
// new day, and credit beyond the day's minutes leaves none rather than fewer than none.
// Returns the minutes of the whole call, as shown.
std::int16_t count_the_callers_minutes() {
  const std::int16_t shown = saturated_int16(std::int32_t{minutes_used()} + 1);
  const std::int32_t today = std::int32_t{user_record.minutes_today.int16()} +
                             call_minutes_today(shown) - pcboard_sys.block.credit_minutes.int16();
  user_record.minutes_today.set_int16(std::max<std::int16_t>(saturated_int16(today), 0));
  return shown;
}

void hand_over_the_event() {
  show_and_log("Scheduled Event ran at @SYSTIME@", false);
  log_line(kAsterisks);
  move_file(path_join(call_info.system_directory, "EVENT.SYS"),
            path_join(call_info.system_directory, "EVENT.BAT"));
  closing_state.event_ran = true;
}

}  // namespace

void kit_close() {
  // Once begun the closing runs to its end, whatever the host sends meanwhile; it ends the
  // program, so the hold is never let go.
  begin_critical_section();
  if (!call_info.local_mode && call_state.call_ended) {
    logoff_accounting();
    com_hangup();
    if (closing_state.event_ran || board_config.offhook_after_call) {
      modem_off_hook(heap_text_view(board_config.offhook_command));
    }
  }

  save_user_record();

  if (call_info.local_mode) {
    status_remove();
  } else {
    if (call_state.call_ended) blank_caller_facts();
    save_pcboard_sys();
  }

  com_close();
  close_debug_capture();
  halt(0);
}

void logoff_accounting() {
  bool quick = input_state.command_line.first() == 'Q';
  start_the_callers_day();
  std::int16_t shown = count_the_callers_minutes();

  // The logoff file is shown although the call has ended, with no More prompt or pause.
  output_state.line_counter = kLineCounterClosing;
  output_state.closing = true;
  if (!quick) display_file(heap_text_view(board_config.logoff_display_file), DisplayMode::plain);
  write_logoff_lines(shown);

  if (check_event(false)) hand_over_the_event();

  char& request = pcboard_sys.block.sysop_request;
  if (request == 'X') create_empty_file(path_join(call_info.system_directory, "ENDPCB"));
  if (board_config.exit_to_dos && request == ' ') request = 'X';

  call_state.closing_marker = true;
}

void write_logoff_lines(std::int16_t minutes) {
  newline();
  macro_slots.slot5 = static_cast<std::uint16_t>(minutes);
  show_and_log("Minutes Used: $5W$", true);
  newline();
  colour_default();

  Text<255> off("@SYSDATE@ (@SYSTIME@) ");
  if (board_config.networked) off += "($NODE$)";
  off += " $NAME$ Off ";
  off += call_info.mode_letter == 'G' ? "Automatically" : "Abnormally";
  log_line(off);
  log_line(kAsterisks);
}

void create_empty_file(std::string_view name) {
  int handle = file_create(name);
  if (handle >= 0) file_close(handle);
}

void reset_closing_state() {
  closing_state = ClosingState{};
}

}  // namespace lintel
