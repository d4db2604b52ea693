// The ruler over the typed lines and the number in front of each, shared by both editors.
#pragma once

namespace yarnloom {

// "   (", 72 dashes over the text columns 5 to 76, ")" and a line end; in white.
void print_ruler();
// The line number in cyan as "nn: " (a space first below 10), four columns up to 99.
void print_line_number(int n);

}  // namespace yarnloom
