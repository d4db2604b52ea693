#include "kit/call/dos_shell.h"

#include <string>

#include "kit/board/call_info.h"
#include "kit/call/errors.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/line/serial_port.h"
#include "kit/line/sysop_screen.h"
#include "platform/dos/command_processor.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"

namespace lintel {

void shell_to_dos() {
  con_full_window();
  con_clear_screen();
  newline();
  newline();
  show_and_log("Sysop exited to DOS at @SYSTIME@", true);
  com_flush();
  con_write(std::string("\r\nType EXIT to return to ") +
            std::string(call_info.program_name.view()) + "\r\n");

  // COMSPEC names a DOS file; without it the platform runs the sysop's own shell.
  std::string program;
  if (!call_info.command_processor.empty()) {
    program = platform_dos_host_path(call_info.command_processor);
    if (program.empty()) program = call_info.command_processor.view();  // fails, and says so
  }
  if (platform_run_command_processor(program) < 0) {
    con_write("Could not run the command processor\r\n");
  } else if (platform_dos_change_directory(call_info.start_directory) != kDosOk) {
    // The shell may have left its own current directory behind it.
    fatal_error("Can't return to " + std::string(call_info.start_directory.view()));
  }
  con_clear_screen();
  output_state.line_counter = 1;
  newline();
  newline();
  show_and_log("Sysop back from DOS at @SYSTIME@", true);
  newline();
  request_redraw();
}

}  // namespace lintel
