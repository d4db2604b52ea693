// Work that must complete once begun: a save (the addition and its record) and the closing.
// Inside it the host's hang-up and shutdown signals are held, so they neither kill the
// program nor end the call halfway; the call ends at the next key wait after it, as usual.
// Sections nest. REQUIRES: no key wait inside a section (it would wait with the signal held).
#pragma once

namespace lintel {

void begin_critical_section();
void end_critical_section();

}  // namespace lintel
