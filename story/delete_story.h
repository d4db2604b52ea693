// The D command (security level 110 only): deletes a story, keeping its text as .OLD.
#pragma once

namespace yarnloom {

void delete_story();

}  // namespace yarnloom
