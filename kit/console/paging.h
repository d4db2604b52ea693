// Paging: the More prompt after each screenful of long output, the "Press (Enter) to
// continue:" pause, the pause that @MORE@ forces and the one experts are spared.
#pragma once

#include <string_view>

namespace lintel {

// What the prompts need from the units above paging, which page their own output: the display
// of the More prompt's help file, and the translation of an answer (which may display a file).
// wire_kit fills them in.
struct PromptAnswerHooks {
  void (*show_help)(std::string_view name) = nullptr;
  void (*translate)(std::string_view table) = nullptr;
};
void set_prompt_answer_hooks(const PromptAnswerHooks& hooks);
// Whether both are filled in: one left empty is a wiring fault.
bool prompt_answer_hooks_filled();
// The hooks emptied.
void reset_paging_state();

// The More check, run after each line of long output. Prompts when the line counter has
// passed the caller's page length; true means stop the output (the caller answered No or
// typed a command, the call ended, or the output was stopped or cancelled earlier). In the
// closing (output_state.closing) it never prompts nor stops: the logoff is shown whole.
bool check_more();

// A line end, then "Press (Enter) to continue:"; the caller's stacked answers are dropped.
// Nothing in the closing, where no one is left to answer.
void press_enter();

// The prompt and hint, then the caller's answer in the command line through the translation
// file LTLXMORE; the prompt's line is erased and the line counter is 1.
void prompt_translated(std::string_view prompt, std::string_view hint);

// Makes the next check_more prompt (the @MORE@ macro).
void force_more();

// press_enter for a caller who is not an expert, when something was shown since the last
// prompt and paging is on.
void pause_after_output();

}  // namespace lintel
