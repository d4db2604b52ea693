/*
 * Connects the lower layers to the code above them by storing functions in the hooks those layers
 * call through. wire_kit does the storing, then asks unfilled_kit_hook for an interface with a gap
 * and halts the program on any answer but an empty one. A new interface needs an assignment in the
 * first and a test in the second, because the halt knows only what the second looks at.
 */
#include "kit/call/kit_wiring.h"

#include "kit/call/call_ending.h"
#include "kit/call/errors.h"
#include "kit/call/node_status.h"
#include "kit/call/serial_port_setup.h"
#include "kit/call/sysop_keys.h"
#include "kit/call/time_limits.h"
#include "kit/console/display_files.h"
#include "kit/console/key_wait_duties.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/console/translate_answer.h"
#include "kit/files/fatal_error.h"
#include "kit/files/file_reports.h"
#include "kit/line/serial_port.h"
#include "kit/line/status_line.h"
#include "platform/dos/runtime.h"

namespace lintel {

namespace {

constexpr int kWiringFaultExitCode = 99;  // the fatal path's code: the door cannot run

}  // namespace

void wire_kit() {
  set_fatal_error_handler(take_fatal_path);
  set_file_report_writer(show_and_log);

  // Starts from the default hooks, so a slot missed here stays unset and shows in the check below.
  SerialPortHooks line;
  line.cancel_output = cancel_line_output;
  line.show_and_log = report_carrier_lost;
  line.output_stalled = end_call_output_stalled;
  line.set_command_line = set_modem_command_line;
  set_serial_port_hooks(line);

  set_status_line_source(sysop_status_switches);

  PromptAnswerHooks prompts;
  prompts.show_help = [](std::string_view name) { display_file(name, DisplayMode::help); };
  prompts.translate = translate_answer;
  set_prompt_answer_hooks(prompts);

  key_wait_duties.check_time_limit = check_time_limit;
  key_wait_duties.check_disconnect_warning = check_disconnect_warning;
  key_wait_duties.check_call_ending = check_call_ending;
  key_wait_duties.serve_sysop_key = sysop_key_read;
  key_wait_duties.check_chat_request = chat_request_check;

  std::string_view unfilled = unfilled_kit_hook();
  if (!unfilled.empty()) {
    write_local_line(Text<80>("Kit wiring fault: nothing fills ") + unfilled);
    halt(kWiringFaultExitCode);
  }
}

std::string_view unfilled_kit_hook() {
  // The tests run in a fixed order and the first failure returns, so with several gaps a run names
  // one at a time.
  if (!fatal_error_handler_filled()) return "the fatal path";
  if (!file_report_writer_filled()) return "the file layer's reports";
  if (!serial_port_hooks_filled()) return "the serial port's hooks";
  if (!status_line_source_filled()) return "the status line's switches";
  if (!key_wait_duties_filled()) return "the key wait's duties";
  if (!prompt_answer_hooks_filled()) return "the prompts' answers";
  return "";
}

}  // namespace lintel
