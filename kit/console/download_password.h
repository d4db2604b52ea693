// The download-security check: whether the caller may have a file, by the security level
// and password that the board's file-security list requires for it.
#pragma once

#include <string_view>

namespace lintel {

// Reads the list (PCBoard's comma-separated records: directory, file name pattern, level,
// password) and decides for path. A refusal has been shown and logged when this returns
// false; a list that cannot be opened ends the program.
bool check_file_access(std::string_view path, std::string_view list_name);

}  // namespace lintel
