// What a caller types is text: the bytes that may reach a stored story.
#pragma once

#include "kit/util/text.h"

namespace yarnloom {

using namespace lintel;

// Removes control characters (0 to 31 and 127): nothing stored may move another reader's
// cursor or change their terminal. Colour and macro tokens are ordinary characters and stay.
void keep_printable(Text<255>& s);

}  // namespace yarnloom
