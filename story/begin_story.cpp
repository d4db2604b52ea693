#include "story/begin_story.h"

// Not built yet: the menu letter reaches this command, which does nothing so far.
void begin_story() {}
