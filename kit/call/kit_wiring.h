// The one place that fills in every interface through which a lower layer makes something
// happen above it. The start-up wires the kit first; the reset of the whole kit wires it again,
// so every test runs with the program's own wiring.
#pragma once

#include <string_view>

namespace lintel {

// Fills every hook, then checks that none is left empty: one that is ends the program at once
// (a wiring fault, never a skipped duty).
void wire_kit();
// The name of the first interface with an empty slot, or "" when all are filled.
std::string_view unfilled_kit_hook();

}  // namespace lintel
