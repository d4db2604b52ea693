#include "story/main_menu.h"

#include <cstdint>

#include "kit/board/call_state.h"
#include "kit/console/colours.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/files/record_file.h"
#include "kit/util/strings.h"
#include "story/add_to_story.h"
#include "story/begin_story.h"
#include "story/delete_story.h"
#include "story/door_config.h"
#include "story/list_stories.h"
#include "story/read_story.h"
#include "story/show_story_info.h"

namespace yarnloom {

using namespace lintel;

namespace {

struct MenuCommand {
  char letter;
  void (*run)();
  bool sysop_only;
};

constexpr MenuCommand kCommands[] = {
    {'A', add_to_story, false},    {'B', begin_story, false},  {'D', delete_story, true},
    {'I', show_story_info, false}, {'L', list_stories, false}, {'R', read_story, false},
};

void show_menu(bool sysop) {
  newline();
  send_line(colour_yellow() + "Select an option from the list below:");
  newline();
  send_line(colour_cyan() + "  (A)dd to a story");
  send_line(colour_cyan() + "  (B)egin a new story");
  if (sysop) send_line(colour_red() + "* " + colour_cyan() + "(D)elete a story");
  send_line(colour_cyan() + "  (I)nformation on story");
  send_line(colour_cyan() + "  (L)ist stories");
  send_line(colour_cyan() + "  (Q)uit to PCBoard");
  send_line(colour_cyan() + "  (R)ead a story");
  newline();
  send_text(colour_yellow() + "What would you like to do? ");
  colour_default();
}

}  // namespace

void main_menu() {
  while (true) {
    bool sysop = caller_is_story_sysop();
    show_menu(sysop);

    // An answer left over from a pause inside the last command must not answer the next
    // command's prompts, so the menu starts from an empty command line.
    input_state.command_line.clear();
    input_state.input_word.clear();
    input_text(input_state.input_word, 1);
    newline();

    if (call_state.call_ended) return;
    if (input_state.input_word.empty()) continue;

    Text<1> answer = input_state.input_word;  // its first character
    upper_case(answer);
    char choice = static_cast<char>(answer.first());
    if (choice == 'Q') return;
    for (const MenuCommand& command : kCommands) {
      if (command.letter != choice || (command.sysop_only && !sysop)) continue;
      // A story list held by another program costs a command one bound of waiting in all.
      record_lock_wait_start();
      command.run();
    }
    // A command in which the call ended leaves at once, with no menu drawn after it.
    if (call_state.call_ended) return;
  }
}

}  // namespace yarnloom
