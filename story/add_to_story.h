// The A command: adds lines to an active story.
#pragma once

namespace yarnloom {

void add_to_story();

}  // namespace yarnloom
