#include "story/show_story_info.h"

// Not built yet: the menu letter reaches this command, which does nothing so far.
void show_story_info() {}
