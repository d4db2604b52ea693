/*
 * Runs the writing of one addition from the first question to the save. It sets up the shared
 * message buffer, lets the caller type in the line or full-screen editor, and then takes commands
 * by their first letter until a save succeeds, an abort is confirmed or the call ends. Each way
 * out frees the lines, while additions_saved stays set for the code that called.
 */
#include "story/message_entry.h"

#include "kit/board/call_state.h"
#include "kit/console/colours.h"
#include "kit/console/display_files.h"
#include "kit/console/input.h"
#include "kit/console/input_errors.h"
#include "kit/console/output.h"
#include "story/ask_yes_no.h"
#include "story/door_config.h"
#include "story/enter_lines.h"
#include "story/line_commands.h"
#include "story/message_buffer.h"
#include "story/visual_editor.h"

namespace yarnloom {

using namespace lintel;

namespace {

// The menu's answer: its first word, upper case, read until one is typed. False when the
// call has ended.
bool read_menu_command() {
  do {
    send_text(colour_yellow() + "Message Entry Command? ");
    read_command();
    get_command_word();
    // Checked before the loop condition: if an ended call left the word empty, the question would
    // be asked again.
    if (call_state.call_ended) return false;
  } while (input_state.input_word.empty());
  return true;
}

}  // namespace

void message_entry(std::string_view story_file_name, const AdditionSave& save) {
  MessageBuffer& b = message_buffer;
  b.line_count = 1;
  b.max_lines = addition_line_limit();
  b.additions_saved = false;
  allocate_message_buffer();

  bool full_screen = ask_yes_no("Use Full Screen Editor", output_state.graphics);
  // The answer from an ended call is not used; its default could otherwise open an editor.
  if (call_state.call_ended) {
    free_message_buffer();
    return;
  }
  if (full_screen) {
    visual_editor();
  } else {
    enter_lines();
  }

  // A call that ended in the last step gets no menu drawn after it.
  while (!call_state.call_ended) {
    send_text(colour_yellow());
    newline();
    send_line("A)bort, C)ont, D)el, E)dit, I)ns, L)ist, S)ave, V)isual");
    if (!read_menu_command()) break;
    newline();
    // Line entry and edits can leave line_count away from the last line with text, so it is
    // counted afresh before each command.
    b.line_count = recount_message_lines();
    switch (input_state.input_word.first()) {
      case '?':
      case 'H':
        display_file("LTLENTR");
        break;
      case 'A':
        if (ask_yes_no(colour_red() + "Abort message entry", false)) {
          free_message_buffer();
          return;
        }
        break;
      case 'C':
        enter_lines();
        break;
      case 'D':
        delete_line();
        break;
      case 'E':
        edit_line();
        break;
      case 'I':
        insert_line();
        break;
      case 'L':
        list_lines();
        break;
      case 'S':
        b.additions_saved = save(story_file_name);
        if (b.additions_saved) {
          free_message_buffer();
          return;
        }
        break;
      case 'V':
        visual_editor();
        break;
      default:
        not_understood();
        break;
    }
  }
  free_message_buffer();
}

}  // namespace yarnloom
