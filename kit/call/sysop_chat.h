// Chat between the sysop at the local keyboard and the caller (F10): each side types in its
// own colour, lines wrap at a word, and only the sysop's Esc ends it.
#pragma once

namespace lintel {

void sysop_chat();

}  // namespace lintel
