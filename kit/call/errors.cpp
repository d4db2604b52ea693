#include "kit/call/errors.h"

#include "kit/line/local_console.h"
#include "kit/line/serial_port.h"
#include "kit/console/input.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/text_file.h"
#include "kit/board/call_info.h"
#include "kit/board/pcboard_sys.h"
#include "kit/board/pcboard_users.h"
#include "kit/call/startup.h"
#include "kit/util/dates.h"
#include "kit/util/numbers.h"

ErrorState error_state;

namespace {

constexpr std::string_view kFatalErrorLog = "$door.err";
constexpr std::string_view kTwoBells = "\a\a";
constexpr int kFatalExitCode = 99;

// Set while the fatal path runs. A failure inside it (the caller log, the local screen)
// would call fatal_error again; such a second call goes straight to the end.
bool fatal_path_running = false;

void write_local(std::string_view s) {
  text_write(dos_file_layer_state.standard_output, s);
}

// Runs at every end of the program; turns a run-time error into the fatal path.
void kit_exit_hook() {
  runtime_exit.exit_proc = error_state.saved_exit_proc;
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

// The name for the messages of the checked reads and writes: the handle's own name when the
// DOS file layer keeps one, else the name last given to it.
Text<64> name_for_messages(int handle) {
  if (handle >= kFirstNamedHandle && handle <= kLastNamedHandle) {
    dos_file_layer_state.current_file_name = name_of_handle(handle);
  }
  return dos_file_layer_state.current_file_name;
}

// The number of whole records in the open file (low 16 bits); the position is at its end.
std::uint16_t record_count(int handle, std::uint16_t record_size) {
  std::int32_t size = file_seek(handle, 0, 2);
  if (size < 0 || record_size == 0) return 0;
  return static_cast<std::uint16_t>(size / record_size);
}

[[noreturn]] void beyond_end(std::string_view what, const Text<64>& file_name, std::uint16_t index,
                             std::uint16_t count) {
  macro_slots.slot4 = file_name;
  macro_slots.slot5 = index;
  macro_slots.slot6 = count;
  fatal_error_prefixed("ATTEMPTED " + Text<8>(what) + " BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$");
}

}  // namespace

void write_local_line(std::string_view s) {
  text_write_line(dos_file_layer_state.standard_output, s);
}

void install_error_hooks() {
  // Ctrl-Break and Ctrl-C on the local keyboard do nothing: the console's raw mode takes
  // them as plain keys. Critical errors stay with the operating system.
  error_state.saved_exit_proc = runtime_exit.exit_proc;
  runtime_exit.exit_proc = kit_exit_hook;
}

void fatal_error(std::string_view message) {
  if (fatal_path_running) halt(kFatalExitCode);
  fatal_path_running = true;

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
  if (!console.local) send_line("Fatal Error!  Returning to system...");

  com_close();
  close_debug_capture();
  fifteen_second_pause();
  halt(kFatalExitCode);
}

void fatal_error_prefixed(std::string_view message) {
  write_local(kTwoBells);
  write_local_line("");
  fatal_error("Error: " + Text<128>(message));
}

void cant_open_error(std::uint16_t code) {
  macro_slots.slot3 = dos_file_layer_state.current_file_name;
  macro_slots.slot5 = code;
  fatal_error_prefixed("[$5W$] Can't open: $3$");
}

void cant_open_cut_name_error(std::uint16_t code) {
  macro_slots.slot3 = dos_file_layer_state.current_file_name;
  macro_slots.slot5 = code;
  fatal_error_prefixed("[$5W$] Can't open: $3$ (name cut to 50 characters)");
}

void fifteen_second_pause() {
  write_local("(15 second delay) Press (Enter): ");
  write_local(kTwoBells);
  // A key makes the remaining rounds pass at once; it stays for whoever reads next.
  for (int round = 0; round < 150; ++round) {
    if (!con_key_pressed()) delay_ms(100);
  }
}

RecordReadResult try_read_record(std::string_view file_name, std::uint16_t index,
                                 std::span<std::uint8_t> destination) {
  RecordReadResult result;
  auto size = static_cast<std::uint16_t>(destination.size());
  int handle = file_open(file_name, 0);
  if (handle < 0) {
    result.status = RecordReadResult::kCantOpen;
    return result;
  }
  result.file_name = name_for_messages(handle);
  result.record_count = record_count(handle, size);
  if (index > result.record_count) {
    result.status = RecordReadResult::kBeyondEnd;
  } else {
    file_seek(handle, std::int32_t{index} * size, 0);
    result.position = file_position();
    std::int32_t got = file_read(handle, destination.data(), size);
    result.bytes_read = got < 0 ? 65535 : static_cast<std::uint16_t>(got);
    if (got != size) result.status = RecordReadResult::kShortRead;
  }
  file_close(handle);
  return result;
}

void read_record(std::string_view file_name, std::uint16_t index,
                 std::span<std::uint8_t> destination) {
  RecordReadResult r = try_read_record(file_name, index, destination);
  switch (r.status) {
    case RecordReadResult::kOk:
      return;
    case RecordReadResult::kCantOpen:
      cant_open_error(kCantOpenRecordRead);
    case RecordReadResult::kBeyondEnd:
      beyond_end("READ", r.file_name, index, r.record_count);
    case RecordReadResult::kShortRead:
      macro_slots.slot4 = r.file_name;
      macro_slots.slot5 = static_cast<std::uint16_t>(destination.size());
      macro_slots.slot6 = r.bytes_read;
      macro_slots.slot7 = r.position;
      fatal_error_prefixed("READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$");
  }
}

void write_record(std::string_view file_name, std::uint16_t index,
                  std::span<const std::uint8_t> source) {
  auto size = static_cast<std::uint16_t>(source.size());
  int handle = file_open(file_name, 2);
  if (handle < 0) cant_open_error(kCantOpenRecordWrite);
  std::uint16_t count = record_count(handle, size);
  if (index > count)
    beyond_end("WRITE", name_for_messages(handle), index, count);  // equal appends a record
  file_seek(handle, std::int32_t{index} * size, 0);
  checked_write(handle, source);
  file_close(handle);
}

void checked_read(int handle, std::span<std::uint8_t> destination) {
  auto size = static_cast<std::uint16_t>(destination.size());
  macro_slots.slot7 = file_position();
  std::int32_t got = file_read(handle, destination.data(), size);
  if (got == size) return;
  macro_slots.slot4 = name_for_messages(handle);
  macro_slots.slot5 = size;
  macro_slots.slot6 = got < 0 ? 65535 : static_cast<std::uint16_t>(got);
  fatal_error_prefixed("READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$");
}

void checked_write(int handle, std::span<const std::uint8_t> source) {
  auto size = static_cast<std::uint16_t>(source.size());
  std::int32_t wrote = file_write(handle, source.data(), size);
  if (wrote == size) return;
  // What DOS returned: the bytes written, or its error code when it refused.
  write_failure(name_for_messages(handle).view(),
                static_cast<std::uint16_t>(wrote < 0 ? dos_file_layer_state.last_error : wrote),
                size);
}

void write_failure(std::string_view file_name, std::uint16_t result, std::uint16_t count) {
  macro_slots.slot4 = file_name;
  macro_slots.slot5 = result;
  macro_slots.slot6 = count;
  fatal_error_prefixed("WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
}

void not_understood() {
  newline();
  macro_slots.slot3 = input.input_word;
  display("($3$) not understood.  Type ");
  if (user_record.expert == 'Y') display("(X) for menu, ");
  display_line("(?) for help.");
  input.command_line.clear();
}

void count_input_error(std::uint16_t limit) {
  if (limit < 1) {
    error_state.input_error_count = 0;
    return;
  }
  ++error_state.input_error_count;
  if (error_state.input_error_count >= limit) {
    newline();
    show_and_log("Excessive Input Errors!", true);
    input.call_ended = true;
  }
}

void reset_error_state() {
  error_state = ErrorState{};
  fatal_path_running = false;
}
