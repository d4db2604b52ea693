/*
 * Builds the ruler and the number prefix as whole strings before sending; only the ruler ends its
 * screen line, so text can follow the number.
 */
#include "story/editor_ruler.h"

#include <string>

#include "kit/console/colours.h"
#include "kit/console/output.h"

namespace yarnloom {

using namespace lintel;

void print_ruler() {
  std::string ruler(colour_white().view());
  ruler += "   (";
  ruler.append(72, '-');
  ruler += ')';
  send_line(ruler);
}

void print_line_number(int n) {
  // The blank goes before the colour code: 9 gives " 9: " and 10 gives "10: ".
  std::string prefix(n < 10 ? " " : "");
  prefix += colour_cyan().view();
  prefix += std::to_string(n);
  prefix += ": ";
  send_text(prefix);
}

}  // namespace yarnloom
