#include "kit/call/startup.h"

#include <optional>
#include <string>

#include "kit/board/call_state.h"
#include "kit/board/pcboard_files.h"
#include "kit/call/errors.h"
#include "kit/call/kit_wiring.h"
#include "kit/call/serial_port_setup.h"
#include "kit/call/sysop_keys.h"
#include "kit/call/time_limits.h"
#include "kit/console/debug_capture.h"
#include "kit/console/input.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/record_file.h"
#include "kit/files/text_file.h"
#include "kit/files/trace_output.h"
#include "kit/line/serial_port.h"
#include "kit/line/status_line.h"
#include "kit/line/sysop_screen.h"
#include "kit/util/dates.h"
#include "kit/util/numbers.h"
#include "kit/util/paths.h"
#include "kit/util/strings.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_replace.h"
#include "platform/dos/environment.h"
#include "platform/time/host_signals.h"

namespace lintel {

StartupState startup_state;

namespace {

constexpr std::int16_t kLocalMinutesAllowed = 120;
constexpr std::int16_t kUnlimitedDownload = 32767;  // PCBoard's "no limit" allowance

Text<50> environment_text(std::string_view name) {
  std::optional<std::string> value = platform_getenv(name);
  return value ? Text<50>(*value) : Text<50>();
}

// The current directory of the default drive, by its full name: $PLAY$ shows it.
Text<50> current_directory() {
  return Text<50>(platform_dos_current_directory());
}

}  // namespace

void set_program_parameters(int argc, const char* const argv[]) {
  ProgramParameters& p = startup_state.parameters;
  p.count = 0;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg(argv[i]);
    // DOS hands over one command tail; blanks and tabs separate its words.
    std::size_t pos = 0;
    while (pos < arg.size()) {
      while (pos < arg.size() && (arg[pos] == ' ' || arg[pos] == '\t')) ++pos;
      std::size_t end = pos;
      while (end < arg.size() && arg[end] != ' ' && arg[end] != '\t') ++end;
      if (end > pos && p.count < ProgramParameters::kMaxCount) {
        p.words[p.count++] = arg.substr(pos, end - pos);
      }
      pos = end;
    }
  }
}

int param_count() {
  return startup_state.parameters.count;
}

std::string_view param_str(int i) {
  if (i < 1 || i > startup_state.parameters.count) return "";
  return startup_state.parameters.words[i - 1].view();
}

void kit_defaults() {
  // The board's hang-up and shutdown signals become call endings, caught before the local
  // console takes the terminal so that it leaves them to the call.
  platform_catch_call_signals();
  wire_kit();
  // The units that must be ready before anything is shown: the local console first.
  con_startup();

  reset_call_info_state();
  pcboard_sys_defaults();
  reset_user_record_state();
  reset_board_config_state();
  input_state.command_line.clear();
  input_state.input_word.clear();
  output_state.type_ahead.clear();
  output_state.line_counter = 0;
  macro_slots = MacroSlots{};

  call_info.config_path = param_str(1);
  Text<50> system_directory(param_str(2));
  if (system_directory.size() == 3) system_directory.truncate(2);  // "C:\" becomes "C:"
  call_info.system_directory = system_directory;

  Text<127> mode(param_str(3));
  if (!mode.empty()) {
    call_info.mode_letter = static_cast<char>(mode.first());
    call_info.no_paging = mode.size() == 2 && mode.at(2) == 'G';
  }

  call_info.door_batch_path = path_join(call_info.system_directory, "$DOOR.BAT");
  call_info.pcboard_sys_path = path_join(call_info.system_directory, "PCBOARD.SYS");
  // The longest name the kit builds in the system directory is as long as PCBOARD.SYS's.
  call_info.system_names_cut = param_str(2).size() > Text<50>::capacity ||
                               !call_info.pcboard_sys_path.view().ends_with("PCBOARD.SYS");
  call_info.config_path_cut = param_str(1).size() > Text<50>::capacity;
  call_info.command_processor = environment_text("COMSPEC");

  reset_trace_output_state();
  init_dos_file_layer();
  // The kit writes its names in capitals: the system directory is then found by the name the
  // board gave, not looked for again in every directory on the way.
  if (!call_info.system_names_cut) {
    platform_dos_remember_directory(call_info.system_directory.view());
  }
}

void refuse_cut_names() {
  if (call_info.system_names_cut) {
    // The first file the start-up would open in the system directory.
    dos_file_layer_state.current_file_name =
        call_info.local_mode ? path_join(call_info.system_directory, "PCBOARD.DAT")
                             : call_info.pcboard_sys_path;
    cant_open_cut_name_error(call_info.local_mode ? kCantOpenBoardConfig : kCantOpenPcboardSysRead);
  }
  if (call_info.config_path_cut) {
    dos_file_layer_state.current_file_name = call_info.config_path;
    cant_open_cut_name_error(kCantOpenDoorConfig);
  }
}

void kit_startup() {
  call_info.program_name = "Lintel";
  install_error_hooks();

  if (param_count() < 2) {
    write_local_line("");
    write_local_line("Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]");
    write_local_line("Example: lintel lintel.cnf c:\\pcb2 LOCAL");
    fatal_error_prefixed(" Invalid command parameters");
  }

  call_info.local_mode = param_str(param_count()) == "LOCAL";
  refuse_cut_names();

  if (!call_info.local_mode) {
    // A door killed while it replaced PCBOARD.SYS left its scratch file beside it.
    platform_dos_remove_stale_scratch_files(call_info.pcboard_sys_path.view());
    load_pcboard_sys();
    call_state.local = called_locally(pcboard_sys.block);
    output_state.graphics = caller_has_graphics(pcboard_sys.block);
    load_board_config();
    select_serial_driver();
    load_user_record();
  } else {
    start_local();
  }
  start_time_used();

  // A wait for a record another program holds keeps watching the call.
  set_record_lock_wait_pass(keep_call_alive);

  con_normal_colour();
  configure_serial_port();
  com_open();
  check_carrier();
  status_init();

  call_info.start_directory = startup_state.noted_directory;
  set_resource_names();
  if (dos_file_layer_state.trace_switch) open_debug_capture();

  input_state.command_line.clear();
  input_state.input_word.clear();
  // The flag option of the More prompt starts switched off; paging has no state for it yet.

  write_debug_capture_line(date_text() + " " + time_text() + " (" + call_info.speed_text + ") " +
                           call_info.caller_name);
  // A coming event may shorten the caller's time (the notice shows here).
  check_event(true);
}

void select_serial_driver() {
  startup_state.noted_directory = current_directory();
  call_info.serial_driver = SerialDriver::kBios;
  if (call_info.config_path == "NONE") return;

  TextFile config;
  text_bind(config, call_info.config_path);
  if (text_reset(config) != kTextIoOk) cant_open_error(kCantOpenDoorConfig);
  Text<255> first_line;
  text_read_line(config, 255, first_line);
  upper_case(first_line);
  if (!call_state.local && (first_line.first() == 'I' || first_line.first() == 'H')) {
    call_info.serial_driver = SerialDriver::kInterrupt;
  }
  text_close(config);
}

void start_local() {
  call_info.mode_letter = 'K';
  startup_state.noted_directory = current_directory();

  call_info.caller_name = "SYSOP";
  call_info.first_name = "SYSOP";
  call_info.speed_text = "Local";

  PcboardSysBlock& block = pcboard_sys.block;
  block.logon_time.set(time_text());
  block.caller_alarm.set("-1");
  block.record_number.set(1);
  block.logon_minutes.set(minutes_now());
  block.minutes_allowed.set_int16(kLocalMinutesAllowed);
  // No PCBOARD.SYS fills these: blanks would read as 8,224 minutes and 8,224k. The sysop has
  // no download limit, and until the time checks run the minutes left are the allowance.
  block.minutes_left.set_int16(kLocalMinutesAllowed);
  block.download_allowance.set_int16(kUnlimitedDownload);
  block.conference_add_time.set_int16(0);
  block.credit_minutes.set_int16(0);
  block.time_adjustment.set_int16(0);
  block.graphics = 'N';
  output_state.graphics = false;

  load_board_config();
  load_user_record();

  if (board_config.local_graphics) {
    output_state.graphics = true;
    block.graphics = 'Y';
  }
}

void set_resource_names() {
  Text<8> number = int_text(user_record.scratch_number);
  call_info.scratch_name = number + board_config.archive_extension;
  call_info.mail_name = number + board_config.archive_extension;
  call_info.resource_path = "\\$DOOR.RES";

  Text<50> capture = environment_text("CAPFILE");
  if (capture.empty()) {
    capture = "DEBUG";
    if (board_config.networked) capture += heap_text_view(board_config.node_number);
    capture += ".OUT";
  }
  call_info.debug_capture_path = capture;
}

void reset_startup_state() {
  startup_state = StartupState{};
}

}  // namespace lintel
