// Calls ended from outside the door: the board's hang-up (SIGHUP) is the carrier lost, a
// shutdown (SIGTERM) is the sysop's disconnect, and the sysop's terminal going away ends a
// LOCAL call (a remote call goes on with the local screen headless). The key wait runs the
// check on every pass; the door then winds down to its closing as for any ended call.
#pragma once

namespace lintel {

void check_call_ending();

}  // namespace lintel
