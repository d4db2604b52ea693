/*
 * Puts the kit's subsystems back to their start state in one call, running their resets one after
 * another in a fixed order. The PCBoard file tests call it both before and after each test, so
 * state set by one test is not left for the next.
 */
#include "kit/kit_state.h"

#include "kit/comm/ansi_interpreter.h"
#include "kit/comm/local_console.h"
#include "kit/comm/serial_port.h"
#include "kit/comm/status_line.h"
#include "kit/comm/sysop_keys.h"
#include "kit/console/input.h"
#include "kit/console/key_wait_duties.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/record_file.h"
#include "kit/lifecycle/closing.h"
#include "kit/lifecycle/errors.h"
#include "kit/lifecycle/pcboard_files.h"
#include "kit/lifecycle/serial_port_setup.h"
#include "kit/lifecycle/startup.h"
#include "kit/lifecycle/time_limits.h"
#include "kit/util/dates.h"

// Each subsystem adds its reset call here.
void reset_kit_state() {
  reset_startup_state();  // first: closes the debug capture file while the file layer is up
  reset_error_state();
  reset_closing_state();
  reset_time_limits_state();
  reset_dos_file_layer_state();
  reset_record_file_state();
  reset_multitasker_state();
  reset_macro_state();
  reset_console_state();
  reset_input_state();
  reset_key_wait_duties();
  reset_serial_port_state();
  // Follows the closing, console and serial port resets above, so none of these runs once the
  // hooks are registered.
  install_serial_port_hooks();
  reset_sysop_keys_state();
  reset_local_console_state();
  reset_ansi_interpreter_state();
  reset_status_line_state();
  reset_call_info_state();
  reset_readbas_state();
  reset_pcboard_sys_state();
  reset_user_record_state();
  reset_board_config_state();
}
