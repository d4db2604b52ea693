// Display files: the best variant of a text file for the caller, read through a buffer of
// DOS memory, with PC colour codes, macros, paging, and topics in help files.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/console/macros.h"
#include "kit/util/text.h"

namespace lintel {

enum class DisplayMode : std::uint8_t {
  normal = 1,  // $NOMACS$ and $HELPFILE$ obeyed, other lines expanded and shown
  plain = 2,   // a leading ";" becomes a blank; every line expanded (the closing screen)
  help = 4,    // as normal, plus topics and subtopics
};

// Shows the file name (without variant suffixes) to the caller. Nothing happens, and no
// message is shown, when the name is empty or no variant exists.
// A file that a caller wrote (a story text) is shown as caller text: its raw control bytes
// are dropped as they are read, its tokens are expanded as caller text, and a $HELPFILE$
// line is a line like any other, so that the file cannot hold its reader in a help loop.
void display_file(std::string_view name, DisplayMode mode = DisplayMode::normal,
                  TextSource source = TextSource::sysop);

}  // namespace lintel
