// The interfaces through which the lower layers make something happen above them, filled in
// with the upper layers' functions. The start-up installs them first; so does the reset of
// the whole kit for the tests.
#pragma once

void install_kit_hooks();
