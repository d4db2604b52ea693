// Answer translation: a sysop's file that rewrites the caller's answers at the More and
// "Press (Enter)" prompts, and can turn an answer into the display of a file.
#pragma once

#include <string_view>

namespace lintel {

// Rewrites the first word of the command line through the translation file name (with the
// caller's language extension when that variant exists). A missing file, or one without a
// matching line, leaves the answer unchanged.
void translate_answer(std::string_view name);

// Shows a file that a translation asked for, if it exists and the file-security list
// allows it; otherwise "Rejected DISP request: " and the name, shown and logged.
void disp_request(std::string_view name);

}  // namespace lintel
