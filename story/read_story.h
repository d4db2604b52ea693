// The R command: asks for a story and shows its text file, paged with More prompts.
#pragma once

namespace yarnloom {

void read_story();

}  // namespace yarnloom
