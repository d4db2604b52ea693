// One list of every state record of the kit with its reset, so each test begins from a fresh
// program. scripts/check_state_records.py fails when a mutable global of kit/ is named by no
// reset of the list.
#pragma once

namespace lintel {

// Runs every reset of the list, then wires the kit again (wire_kit).
void reset_kit_state();

}  // namespace lintel
