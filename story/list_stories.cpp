#include "story/list_stories.h"

// Not built yet: the menu letter reaches this command, which does nothing so far.
void list_stories() {}
