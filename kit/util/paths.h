// Splitting and joining DOS file paths. All results are at most 50 characters.
#pragma once

#include <cstddef>

#include "kit/util/text.h"

namespace lintel {

// Every "/" becomes "\", in place: the platform takes either between directories, but DOS
// names are compared and shown with "\".
template <std::size_t N>
void dos_separators(Text<N>& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '/') s.set(i, '\\');
  }
}

// The file name of an absolute path or a drive path ("C:\PCB\USERS" -> "USERS"); a relative
// path (DIR\FILE.TXT, or one starting with "." or a digit) comes back whole.
Text<50> path_name_part(const Text<50>& p);
// Drive and directory without one trailing "\": "C:\PCB\USERS" -> "C:\PCB"; empty if none.
Text<50> path_dir_part(const Text<50>& p);
// dir + "\" (unless dir ends in one) + name, upper-cased: ("", "X") -> "\X".
Text<50> path_join(const Text<50>& dir, const Text<50>& name);
// a + b + c with no separators, upper-cased.
Text<50> path_join3(const Text<50>& a, const Text<50>& b, const Text<50>& c);

}  // namespace lintel
