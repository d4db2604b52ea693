#include "story/add_to_story.h"

// Not built yet: the menu letter reaches this command, which does nothing so far.
void add_to_story() {}
