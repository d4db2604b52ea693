// The B command: begins a new story while fewer than the limit are active.
#pragma once

void begin_story();
