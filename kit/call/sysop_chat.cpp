#include "kit/call/sysop_chat.h"

#include <cstdint>

#include "kit/board/call_state.h"
#include "kit/board/pcboard_sys.h"
#include "kit/console/display_files.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/line/status_line.h"
#include "kit/line/sysop_screen.h"

namespace lintel {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kDelete = 127;

// Echoes one chat key on both screens; the cursor column is the local screen's.
void echo_chat_key(std::uint8_t key, std::uint8_t previous) {
  int column = con_where_x();
  switch (key) {
    case kBackspace:
    case kDelete:
      if (column > 1) send_text("\x08 \x08");
      break;
    case 10:
    case 26:
    case kEsc:
    case kKeyCallEnded:  // the caller is gone: the chat ends, nothing to echo
    case kKeyNone:
      break;
    case ' ':
      if (column < 79) {
        send_char(' ');
      } else {
        newline();
      }
      break;
    case 13:
      newline();
      break;
    default:
      // A word that reaches the end of the line starts the next one.
      if ((previous == ' ' && column > 68) || column > 78) newline();
      send_char(key);
      break;
  }
}

}  // namespace

void sysop_chat() {
  if (call_state.chat_active) return;
  call_state.chat_active = true;
  // "7" only while the sysop chats: a chat begun outside a key wait (the visual editor hands
  // its keys over directly) has no wait to put the code back.
  char activity = call_state.activity_code;
  set_flag(pcboard_sys.block.display, true);
  newline();
  newline();
  con_write("Press (ESC) to exit chat mode.  ");
  show_and_log("Sysop CHAT active at @SYSTIME@", true);
  display_file("LTLCHAT");
  std::uint8_t previous = '?';
  for (;;) {
    output_state.line_counter = 1;  // no More prompt during chat
    select_activity('7');
    std::uint8_t key = get_key();
    display(input_state.remote_key ? "$WHITE$" : "$GREEN$");
    echo_chat_key(key, previous);
    previous = key;
    if ((key == kEsc && !input_state.remote_key) || key == kKeyCallEnded) break;
  }
  newline();
  show_and_log("Sysop CHAT ended at @SYSTIME@", true);
  newline();
  call_state.chat_active = false;
  select_activity(activity);
}

}  // namespace lintel
