// The D command (security level 110 only): deletes a story, keeping its text as .OLD.
#pragma once

void delete_story();
