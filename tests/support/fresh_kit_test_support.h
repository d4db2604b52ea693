// A fresh kit for every test: each state record of every folder back to its start value and
// the kit's interfaces filled in, as at program start. Tests of any folder call it; it sits
// outside the layers, with its one definition, in the test support every test program links.
#pragma once

namespace lintel {

void reset_whole_kit_for_test();

}  // namespace lintel
