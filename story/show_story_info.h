// The I command: asks for a story and shows its title, author, dates and last writer; the
// story door's sysop also sees the name of its text file.
#pragma once

namespace yarnloom {

void show_story_info();

}  // namespace yarnloom
