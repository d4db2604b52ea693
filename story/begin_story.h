// The B command: begins a new story while fewer than the limit are active.
#pragma once

namespace yarnloom {

void begin_story();

}  // namespace yarnloom
