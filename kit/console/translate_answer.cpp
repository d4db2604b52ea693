#include "kit/console/translate_answer.h"

#include "kit/board/call_info.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_readbas.h"
#include "kit/console/debug_capture.h"
#include "kit/console/display_files.h"
#include "kit/console/download_password.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/trace_output.h"
#include "kit/util/heap_text.h"
#include "kit/util/numbers.h"
#include "kit/util/strings.h"
#include "platform/dos/runtime.h"

namespace lintel {

namespace {

constexpr std::string_view kDisplayRequest = "DISP-";

// The translation file to read: the caller's language variant when it exists, else the
// plain name; empty when neither does.
Text<65> translation_file(std::string_view name) {
  Text<4> language = call_info.language;
  trim_trailing(language);
  Text<65> with_language(name);
  with_language += language;
  if (dos_exists(with_language)) return with_language;
  Text<65> plain(name);
  if (dos_exists(plain)) return plain;
  return {};
}

bool is_end_of_file(const Text<255>& line) {
  return line.size() == 1 && line.first() == kCtrlZ;
}

// Reads the open file up to the first line that applies to the caller's answer; true with
// its replacement, false when none does.
bool find_translation(Text<255>& replacement) {
  while (!readbas_end_of_file()) {
    Text<255> line = read_line(255);
    if (is_end_of_file(line)) break;
    trim_trailing(line);
    if (line.empty()) continue;
    std::int16_t level = digits_int(next_word(line));
    Text<128> from = next_word(line);
    if (call_info.effective_security < level || !(from == input_state.input_word)) continue;
    replacement = line;
    return true;
  }
  return false;
}

}  // namespace

void translate_answer(std::string_view name) {
  get_command_word();
  Text<50> file_name(name);
  Text<65> chosen;
  if (!input_state.input_word.empty() && !file_name.empty()) chosen = translation_file(file_name);
  Text<255> replacement;
  bool matched = false;
  if (!chosen.empty()) {
    readbas_state.comment_character = ';';
    // The file is there; one that cannot be read is the board's fault, not the caller's.
    if (!openfile(chosen)) {
      std::int16_t error = dos_file_layer_state.last_error;
      runtime_error(error > 0 ? int{error} : int{kErrorDiskRead});
    }
    matched = find_translation(replacement);
    closefile();
  }
  if (matched) {
    if (debug_capture_is_open()) {
      trace_line("[xlat: from=" + input_state.input_word + " to=" + replacement + " " +
                 input_state.command_line + "]");
    }
    input_state.input_word = replacement;
    if (replacement.view().starts_with(kDisplayRequest)) {
      Text<255> rest(replacement.view().substr(kDisplayRequest.size()));
      Text<50> requested = next_word(rest);
      disp_request(requested);
      if (output_state.line_counter.output_breaks_off()) press_enter();
      input_state.input_word = rest;
    }
  }
  unget_command_word();
}

void disp_request(std::string_view name) {
  Text<50> file_name(name);
  Text<65> security_list(heap_text_view(board_config.file_security_path));
  if (dos_exists(file_name) && check_file_access(file_name, security_list)) {
    display_file(file_name);
  } else {
    show_and_log("Rejected DISP request: " + file_name, true);
  }
}

}  // namespace lintel
