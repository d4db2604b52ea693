// Reflow of a paragraph in the message buffer: words are pulled up from the lines below
// while they fit, up to the first empty line or line that begins with a blank.
#pragma once

namespace yarnloom {

// Reflows from line first on and returns the line where it stopped: the first line after
// the paragraph (empty or beginning with a blank).
// REQUIRES: the buffer is allocated, 1 <= first <= max_lines + 1, max_lines <= 254.
int reflow_paragraph(int first);

}  // namespace yarnloom
