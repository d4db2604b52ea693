/*
 * Returns the kit to the state of a program that has just started by calling a fixed table of
 * argument-free reset functions from first to last, then filling the hooks again. The table's
 * order is the only way a dependency between two resets is expressed, so a new entry has to stand
 * where the state it relies on is still in place. The resets report nothing back, which leaves the
 * hook check inside wire_kit as the one test of the result.
 */
#include "kit/call/kit_state.h"

#include "kit/board/call_state.h"
#include "kit/board/pcboard_files.h"
#include "kit/call/closing.h"
#include "kit/call/errors.h"
#include "kit/call/kit_wiring.h"
#include "kit/call/startup.h"
#include "kit/call/sysop_keys.h"
#include "kit/call/time_limits.h"
#include "kit/console/debug_capture.h"
#include "kit/console/input.h"
#include "kit/console/input_errors.h"
#include "kit/console/key_wait_duties.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/fatal_error.h"
#include "kit/files/file_reports.h"
#include "kit/files/record_file.h"
#include "kit/files/trace_output.h"
#include "kit/line/ansi_interpreter.h"
#include "kit/line/serial_port.h"
#include "kit/line/status_line.h"
#include "kit/line/sysop_screen.h"
#include "kit/util/dates.h"
#include "kit/util/macro_slots.h"
#include "kit/util/trace.h"

namespace lintel {

namespace {

using StateRecordReset = void (*)();

// A new state record adds its reset here, one a line.
// clang-format off
constexpr StateRecordReset kResets[] = {
    reset_debug_capture_state,  // first: closes the file while the file layer is up
    reset_trace_state,  // before the trace output, which registers its writer
    reset_trace_output_state,
    reset_dos_file_layer_state,
    reset_record_file_state,
    reset_fatal_error_state,
    reset_file_reports_state,
    reset_startup_state,
    reset_error_state,
    reset_closing_state,
    reset_time_limits_state,
    reset_time_used_state,
    reset_multitasker_state,
    reset_macro_slots,
    reset_output_state,
    reset_input_state,
    reset_input_errors_state,
    reset_key_wait_duties,
    reset_paging_state,
    reset_serial_port_state,
    reset_sysop_keys_state,
    reset_sysop_screen_state,
    reset_ansi_interpreter_state,
    reset_status_line_state,
    reset_call_info_state,
    reset_call_state,
    reset_readbas_state,
    reset_pcboard_sys_state,
    reset_user_record_state,
    reset_board_config_state,
};
// clang-format on

}  // namespace

void reset_kit_state() {
  for (StateRecordReset reset : kResets) reset();
  // Stays after the loop: wire_kit assigns to state the table also resets, such as
  // key_wait_duties, and a later reset could undo that.
  wire_kit();
}

}  // namespace lintel
