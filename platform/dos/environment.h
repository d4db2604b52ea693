// The program's environment variables, as DOS hands them to a program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The value of the variable, or nothing when it is not set.
std::optional<std::string> platform_getenv(std::string_view name);
