// The A command: adds lines to an active story.
#pragma once

void add_to_story();
