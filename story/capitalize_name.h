// Names in story records: the caller's name as a reader expects to see it.
#pragma once

#include "kit/util/text.h"

namespace yarnloom {

using namespace lintel;

// Every letter A-Z or a-z that stands first or follows a character that is no such letter
// becomes upper case, every letter that follows one lower case; other characters stay.
// JOHN O'NEIL-SMITH -> John O'Neil-Smith.
void capitalize_name(Text<25>& name);

}  // namespace yarnloom
