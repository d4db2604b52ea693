// `check-locks DIR [--listen PORT | --peer HOST:PORT]`: whether the record locks the door
// relies on between nodes hold on the file system that holds DIR. Two processes take them on a
// scratch file there through the platform's DOS file layer, as the door does, and the mount's
// options are looked at for locks that other machines would not see.
#pragma once

#include <filesystem>
#include <string>

namespace yarnloom_board {

enum class LockVerdict { kHeld, kNotHeld, kCannotCheck };

struct LockCheck {
  LockVerdict verdict = LockVerdict::kCannotCheck;
  std::string report;  // lines for the sysop, each ending in a newline
};

LockCheck check_record_locks(const std::filesystem::path& dir);

// The same between two machines that mount one board directory: one listens on a TCP port
// (0: any free one, printed) and makes the scratch file, the other connects to it, and each
// takes the locks the other holds. Both say the same verdict.
LockCheck check_record_locks_listening(const std::filesystem::path& dir, int port);
LockCheck check_record_locks_with_peer(const std::filesystem::path& dir,
                                       const std::string& host_port);

// Prints the report; returns 0 held, 1 not held, 2 could not check.
int print_lock_check(const LockCheck& check);

}  // namespace yarnloom_board
