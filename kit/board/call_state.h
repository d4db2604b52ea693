// The call's own flags: what it is (local), where it is (ended, closing) and what the kit is
// doing in it. Every layer from the line up reads and writes them here, so none of them needs
// a hook to learn them.
#pragma once

namespace lintel {

struct CallState {
  bool local = true;            // no remote caller: nothing goes to the serial port
  bool call_ended = false;      // never cleared during the run
  bool closing_marker = false;  // from here on the carrier watch reports no "Carrier Lost ..."
  char activity_code = '0';     // '0' to '[': what the kit is doing, shown on the status line
  bool chat_active = false;     // sysop chat runs: not keyboard inactivity
};

extern CallState call_state;

void reset_call_state();

}  // namespace lintel
