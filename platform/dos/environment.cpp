/*
 * Reads one environment variable as an owned copy, telling unset from empty.
 */
#include "platform/dos/environment.h"

#include <cstdlib>

std::optional<std::string> platform_getenv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}
