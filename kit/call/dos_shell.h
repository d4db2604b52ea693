// The sysop's DOS shell (F5): the command processor runs on the local screen while the
// caller waits; the serial port stays open and nothing is sent to the caller meanwhile.
#pragma once

namespace lintel {

void shell_to_dos();

}  // namespace lintel
