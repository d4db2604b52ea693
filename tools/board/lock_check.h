// `check-locks DIR`: whether the record locks the door relies on between nodes hold on the
// file system that holds DIR. Two processes take them on a scratch file there through the
// platform's DOS file layer, as the door does, and the mount's options are looked at for
// locks that other machines would not see.
#pragma once

#include <filesystem>
#include <string>

enum class LockVerdict { kHeld, kNotHeld, kCannotCheck };

struct LockCheck {
  LockVerdict verdict = LockVerdict::kCannotCheck;
  std::string report;  // lines for the sysop, each ending in a newline
};

LockCheck check_record_locks(const std::filesystem::path& dir);

// Prints the report; returns 0 held, 1 not held, 2 could not check.
int check_locks(const std::filesystem::path& dir);
