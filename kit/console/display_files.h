// Display files: the best variant of a text file for the caller, read through a buffer of
// DOS memory, with PC colour codes, macros, paging, and topics in help files.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/util/text.h"

enum class DisplayMode : std::uint8_t {
  normal = 1,  // $NOMACS$ and $HELPFILE$ obeyed, other lines expanded and shown
  plain = 2,   // a leading ";" becomes a blank; every line expanded (the closing screen)
  help = 4,    // as normal, plus topics and subtopics
};

// Shows the file name (without variant suffixes) to the caller. Nothing happens, and no
// message is shown, when the name is empty or no variant exists.
void display_file(std::string_view name, DisplayMode mode = DisplayMode::normal);
