// DOS-style wildcard matching of file names.
#pragma once

#include "kit/util/text.h"

namespace lintel {

// True if name matches pattern ("?" one character, "*" any run). The name is upper-cased
// first, the pattern is not, so patterns are written in upper case. "*.*" matches everything;
// "*." matches names without an extension.
bool wildcard_match(const Text<13>& pattern, const Text<13>& name);

}  // namespace lintel
