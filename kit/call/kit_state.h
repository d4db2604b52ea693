// One place that puts every state record of the kit back to its start value,
// so each test begins from a fresh program.
#pragma once

void reset_kit_state();
