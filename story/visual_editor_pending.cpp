#include "story/visual_editor.h"

// Stands in until the full-screen editor joins: the caller is back at the command menu.
void visual_editor() {}
