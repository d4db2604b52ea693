// The I command: shows the information on one story.
#pragma once

void show_story_info();
