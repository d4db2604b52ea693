// Moving and copying files: a rename where DOS allows one, else a copy through a large
// buffer of DOS memory followed by the removal of the source.
#pragma once

#include <string_view>

namespace lintel {

// Moves source to target (names cut to 65), replacing an existing target. A missing
// source does nothing; a copy that fails keeps the source.
void move_file(std::string_view source, std::string_view target);

// Copies source over target (created or emptied). True when the copy is complete; an
// incomplete copy leaves no target behind once data was written to it.
bool copy_file(std::string_view source, std::string_view target);

}  // namespace lintel
