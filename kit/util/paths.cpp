#include "kit/util/paths.h"

#include "kit/util/strings.h"

namespace lintel {

namespace {

// 0-based index just after the last "\" or ":", 0 if there is none.
std::size_t after_directory(const Text<50>& p) {
  for (std::size_t i = p.size(); i > 0; --i) {
    if (p[i - 1] == '\\' || p[i - 1] == ':') return i;
  }
  return 0;
}

}  // namespace

Text<50> path_name_part(const Text<50>& p) {
  Text<50> work = p;
  dos_separators(work);
  // A drive ("C:...") or a path from the root ("\..."); a name that begins with "." or a digit
  // is not one.
  bool absolute = work.size() <= 2 || work.at(2) == ':' || work.at(1) == '\\';
  if (!absolute || work.at(1) < 'A') return p;
  work.erase(0, after_directory(work));
  return work;
}

Text<50> path_dir_part(const Text<50>& p) {
  Text<50> dir = p;
  dir.truncate(after_directory(p));
  if (dir.last() == '\\') dir.pop_back();
  return dir;
}

Text<50> path_join(const Text<50>& dir, const Text<50>& name) {
  Text<255> joined(dir.view());
  if (joined.last() != '\\') joined += '\\';
  joined += name;
  upper_case(joined);
  return joined;
}

Text<50> path_join3(const Text<50>& a, const Text<50>& b, const Text<50>& c) {
  Text<255> joined = a + b + c;
  upper_case(joined);
  return joined;
}

}  // namespace lintel
