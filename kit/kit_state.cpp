#include "kit/kit_state.h"

// Each subsystem adds its reset call here.
void reset_kit_state() {}
