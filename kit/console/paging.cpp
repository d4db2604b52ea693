#include "kit/console/paging.h"

#include <cstdint>
#include <string_view>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_users.h"
#include "kit/console/input.h"
#include "kit/console/input_errors.h"
#include "kit/console/key_wait_duties.h"
#include "kit/console/output.h"
#include "kit/line/sysop_screen.h"
#include "platform/screen/text_screen.h"

namespace lintel {

namespace {

constexpr std::string_view kMorePrompt = "More:";
constexpr std::string_view kMoreHint = "(Enter) or (Y)es, (N)o, (NS)non-stop? ";
constexpr std::string_view kPausePrompt = "Press (Enter) to continue:";
constexpr std::string_view kMoreHelp = "LTLMORE";
constexpr std::uint16_t kMorePromptErrorLimit = 20;
// Page lengths up to this switch paging off.
constexpr std::uint8_t kShortestPage = 5;

PromptAnswerHooks prompt_answers;

// The caller's time left, shown in front of the More prompt.
void show_time_left() {
  display("$YELLOW$($RED$@TIMELEFT@ left$YELLOW$) ");
}

// Rows of the local caller window, as the cursor row counts them.
int local_window_rows() {
  ScreenWindow w = platform_screen_window_bounds();
  return w.bottom - w.top + 1;
}

// What the More prompt puts aside so that the interrupted output and the program's pending
// answer go on undisturbed.
struct MoreSaved {
  Text<255> command_line;
  Text<128> input_word;
  Text<30> colour;
  std::uint16_t input_errors = 0;
};

// Asks until the caller decides; true for stop.
bool ask_more(MoreSaved& saved) {
  for (;;) {
    count_input_error(kMorePromptErrorLimit);
    output_state.line_counter = 1;
    if (call_info.mode_letter != 'K') show_time_left();
    prompt_translated(kMorePrompt, kMoreHint);
    output_state.line_counter = 1;
    get_command_word();

    std::uint8_t first = input_state.input_word.first();
    if (first == 0 || first == 'Y') return false;
    if (first != 'N' && first != 'F' && first != '?') {
      // Any other word stops the output and stays for the program's next prompt.
      unget_command_word();
      input_state.input_word = "NO";
      first = 'N';
    }
    if (first == 'N' || call_state.call_ended) {
      if (input_state.input_word.at(2) == 'S') {
        output_state.line_counter = kLineCounterNonStop;
        return false;
      }
      if (!input_state.command_line.empty()) saved.command_line = input_state.command_line;
      output_state.line_counter = kLineCounterStopped;
      return true;
    }
    if (input_state.input_word == "?") prompt_answers.show_help(kMoreHelp);
    if (first == 'F') input_state.command_line.clear();
  }
}

// The More prompt, with what it puts aside around it; true for stop. Out of line, so that
// the check after every line saves no registers for it.
[[gnu::noinline]] bool more_prompt() {
  MoreSaved saved;
  saved.command_line = input_state.command_line;
  saved.input_word = input_state.input_word;
  saved.colour = output_state.current_colour;
  saved.input_errors = error_state.input_error_count;
  error_state.input_error_count = 0;

  bool stop = ask_more(saved);

  error_state.input_error_count = saved.input_errors;
  input_state.command_line = saved.command_line;
  input_state.input_word = saved.input_word;
  output_state.current_colour = saved.colour;
  send_text(saved.colour);
  sysop_screen.local_position = false;
  return stop;
}

}  // namespace

void set_prompt_answer_hooks(const PromptAnswerHooks& hooks) {
  prompt_answers = hooks;
}

bool prompt_answer_hooks_filled() {
  return prompt_answers.show_help != nullptr && prompt_answers.translate != nullptr;
}

void reset_paging_state() {
  prompt_answers = PromptAnswerHooks{};
}

void prompt_translated(std::string_view prompt, std::string_view hint) {
  Text<80> p(prompt);
  Text<80> h(hint);
  show_prompt(p, h);
  read_command_line(static_cast<std::uint16_t>(p.size() + h.size() + 12));
  prompt_answers.translate("LTLXMORE");
  output_state.line_counter = 1;
}

bool check_more() {
  if (output_state.closing) return false;
  run_time_limit_duty();
  if (call_state.call_ended || output_state.line_counter.output_breaks_off()) return true;

  // Follow the real position on the sysop's screen after the cursor was placed.
  if (sysop_screen.local_position) {
    int row = con_where_y();
    if (row > 1 && row < local_window_rows() && output_state.line_counter.counted_between(2, 99)) {
      output_state.line_counter = static_cast<std::int16_t>(row + 1);
    }
  }

  if (call_info.no_paging) return false;
  std::uint8_t page_length = user_record.page_length;
  if (output_state.line_counter <= page_length || page_length <= kShortestPage) return false;
  return more_prompt();
}

void press_enter() {
  if (output_state.closing) return;
  newline();
  input_state.input_word.clear();
  input_state.command_line.clear();
  prompt_translated(kPausePrompt, "");
}

void force_more() {
  sysop_screen.local_position = false;
  output_state.line_counter = static_cast<std::int16_t>(user_record.page_length + 1);
}

void pause_after_output() {
  if (user_record.expert != 'Y' && output_state.line_counter.counted_between(2, 999) &&
      !call_info.no_paging) {
    press_enter();
  }
}

}  // namespace lintel
