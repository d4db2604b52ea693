#include "kit/util/wildcard.h"

#include "kit/util/strings.h"

namespace lintel {

namespace {

// Does pattern from 1-based position i match name from position j? The name ends in one blank
// (at position end) that only the end of the pattern or a final "*" can match. The pattern
// holds at most 13 characters, so the recursion is at most 14 calls deep.
bool match_from(const Text<13>& pattern, const Text<13>& name, std::size_t i, std::size_t j) {
  const std::size_t end = name.size();
  if (i > pattern.size()) return j == end;
  const std::uint8_t pc = pattern.at(i);
  const std::uint8_t nc = name.at(j);
  if (j != end && pc == nc) return match_from(pattern, name, i + 1, j + 1);
  if (pc == '*' && i == pattern.size()) return true;
  if (j >= end) return false;
  if (pc == '?') return match_from(pattern, name, i + 1, j + 1);
  if (pc == '*') {
    for (std::size_t k = j; k < end; ++k) {
      if (match_from(pattern, name, i + 1, k)) return true;
    }
  }
  return false;
}

}  // namespace

bool wildcard_match(const Text<13>& pattern, const Text<13>& name) {
  if (pattern.first() == '*') {
    if (pattern == "*.*") return true;
    if (pattern == "*.") {
      std::size_t dot = name.find(".");
      if (dot == 0 || dot >= 10) return true;
    }
  }
  Text<13> work = name;
  work.truncate(12);
  if (work.last() != ' ') work += ' ';
  upper_case(work);
  return match_from(pattern, work, 1, 1);
}

}  // namespace lintel
