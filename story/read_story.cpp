#include "story/read_story.h"

// Not built yet: the menu letter reaches this command, which does nothing so far.
void read_story() {}
