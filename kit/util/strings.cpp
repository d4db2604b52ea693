/*
 * Fills texts to a width, replaces parts of them and finds characters, with 0 for not found.
 */
#include "kit/util/strings.h"

namespace lintel {

Text<80> pad_text(const Text<80>& s, int width) {
  if (width <= 0) return Text<80>();
  if (width > 80) width = 80;
  Text<80> result = s;
  result += ' ';  // at least one blank; a full text stays as it is
  while (result.size() < static_cast<std::size_t>(width)) result += ' ';
  result.truncate(static_cast<std::size_t>(width));
  return result;
}

void replace_text(Text<255>& s, const Text<128>& old_text, const Text<128>& new_text) {
  if (old_text.empty()) return;
  // The bound ends the loop when new_text contains old_text and would be found again each time.
  for (int round = 0; round < 10; ++round) {
    std::size_t pos = s.find(old_text.view());
    if (pos == 0) return;
    // find counts from 1, erase and insert from 0.
    s.erase(pos - 1, old_text.size());
    s.insert(pos - 1, new_text.view());
  }
}

std::size_t char_pos(char c, std::string_view s) {
  std::size_t p = s.find(c);
  return p == std::string_view::npos ? 0 : p + 1;
}

}  // namespace lintel
