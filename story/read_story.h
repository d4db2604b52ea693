// The R command: shows one story's text, paged.
#pragma once

void read_story();
