/*
 * Reads an environment variable as a switch that is off when unset.
 */
#include "kit/util/env_flag.h"

#include "kit/util/strings.h"
#include "platform/dos/environment.h"

namespace lintel {

bool env_flag_on(const Text<20>& var) {
  std::optional<std::string> value = platform_getenv(var.view());
  if (!value) return false;
  // Characters after the twentieth are dropped before the comparison.
  Text<20> flag(*value);
  upper_case(flag);
  return flag == "ON";
}

}  // namespace lintel
