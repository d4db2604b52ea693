#include "kit/call/errors.h"

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_sys.h"
#include "kit/console/debug_capture.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/text_file.h"
#include "kit/files/trace_output.h"
#include "kit/line/serial_port.h"
#include "kit/line/sysop_screen.h"
#include "kit/util/dates.h"
#include "kit/util/numbers.h"
#include "platform/dos/runtime.h"

namespace lintel {

namespace {

constexpr std::string_view kFatalErrorLog = "$door.err";
constexpr std::string_view kTwoBells = "\a\a";
constexpr int kFatalExitCode = 99;

// Set while the fatal path runs. A failure inside it (the caller log, the local screen)
// would call fatal_error again; such a second call goes straight to the end.
bool fatal_path_running = false;

// The exit procedure that was there before the kit's; the kit's hook hands the chain back to it.
ExitProc saved_exit_proc = nullptr;

void write_local(std::string_view s) {
  text_write(trace_output_state.standard_output, s);
}

// Runs at every end of the program; turns a run-time error into the fatal path.
void kit_exit_hook() {
  runtime_exit.exit_proc = saved_exit_proc;
  if (!runtime_exit.has_error_address) return;
  Text<128> message = "Runtime error: ";
  message += int_text(static_cast<std::int16_t>(runtime_exit.exit_code));
  message += " PC=";
  message += hex_word(runtime_exit.error_segment);
  message += ":";
  message += hex_word(runtime_exit.error_offset);
  runtime_exit.has_error_address = false;  // the run-time prints nothing of its own
  fatal_error(message);
}

void append_to_fatal_log(const Text<255>& header, const Text<255>& message) {
  TextFile log;
  text_bind(log, kFatalErrorLog);
  if (text_append(log) != kTextIoOk) return;  // no log: the rest of the path still runs
  text_write_line(log, header);
  text_write_line(log, " " + message);
  text_close(log);
}

}  // namespace

void install_error_hooks() {
  // Ctrl-Break and Ctrl-C on the local keyboard do nothing: the console's raw mode takes
  // them as plain keys. Critical errors stay with the operating system.
  saved_exit_proc = runtime_exit.exit_proc;
  runtime_exit.exit_proc = kit_exit_hook;
}

void take_fatal_path(std::string_view message) {
  if (fatal_path_running) halt(kFatalExitCode);
  fatal_path_running = true;
  // A caller who has gone (a hung-up line, a lost carrier) gets nothing: on a dead line each
  // byte would wait out the driver's time-out and hold the node long before the pause.
  if (!call_state.local && !com_carrier()) com_stop_sending();

  Text<255> text(message);
  expand_macros(text);
  Text<255> header = "@SYSDATE@ @SYSTIME@ ($NODE$) @USER@ in ";
  header += call_info.program_name;
  header += ' ';
  header += call_info.kit_version;
  expand_macros(header);

  append_to_fatal_log(header, text);

  newline();
  write_local_line(header);
  // show_and_log expands its text itself: given the expanded one, a name filled into a slot
  // would have its own tokens expanded a second time.
  show_and_log(message, true);
  // With the local display switched off (by the sysop, or by a PCBOARD.SYS too short or
  // damaged to hold the switch) the sysop would see the header and not the error itself.
  if (!flag_is_on(pcboard_sys.block.display)) write_local_line(text);
  write_local_line("");
  if (!call_state.local) send_line("Fatal Error!  Returning to system...");

  com_close();
  close_debug_capture();
  fifteen_second_pause();
  halt(kFatalExitCode);
}

void fifteen_second_pause() {
  write_local("(15 second delay) Press (Enter): ");
  write_local(kTwoBells);
  // A key makes the remaining rounds pass at once; it stays for whoever reads next.
  for (int round = 0; round < 150; ++round) {
    if (!con_key_pressed()) delay_ms(100);
  }
}

void reset_error_state() {
  saved_exit_proc = nullptr;
  fatal_path_running = false;
}

}  // namespace lintel
