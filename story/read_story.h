// The R command: asks for a story and shows its text file, paged with More prompts.
#pragma once

void read_story();
