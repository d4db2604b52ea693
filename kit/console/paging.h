// Paging: the More prompt after each screenful of long output, the "Press (Enter) to
// continue:" pause, the pause that @MORE@ forces and the one experts are spared.
#pragma once

// The More check, run after each line of long output. Prompts when the line counter has
// passed the caller's page length; true means stop the output (the caller answered No or
// typed a command, the call ended, or the output was stopped or cancelled earlier). In the
// closing (console.closing) it never prompts nor stops: the logoff is shown whole.
bool check_more();

// A line end, then "Press (Enter) to continue:"; the caller's stacked answers are dropped.
// Nothing in the closing, where no one is left to answer.
void press_enter();

// Makes the next check_more prompt (the @MORE@ macro).
void force_more();

// press_enter for a caller who is not an expert, when something was shown since the last
// prompt and paging is on.
void pause_after_output();
