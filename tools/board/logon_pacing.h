// Failed logons counted per caller address, so that guessing passwords is slow however many
// connections it takes: from the third failure on, each further answer from that address waits
// longer (2 s, 4 s, 8 s ... up to a minute), and the count is kept across connections until
// the address has failed no more for 15 minutes. Times are milliseconds on the monotonic clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace yarnloom_board {

inline constexpr int kFailuresBeforePacing = 2;
inline constexpr std::int64_t kFirstPaceMs = 2000;
inline constexpr std::int64_t kLongestPaceMs = 60000;
inline constexpr std::int64_t kPacingMemoryMs = 15 * 60 * 1000;
// Addresses remembered at most: past it the longest quiet is forgotten first.
inline constexpr std::size_t kPacedAddresses = 4096;

struct LogonPacing {
  struct Failures {
    int count = 0;
    std::int64_t last_ms = 0;
  };
  std::map<std::string, Failures> addresses;
};

// Counts a failed answer (a wrong name or password) from the address; gives how long the
// caller is to wait before the board answers again, 0 for not at all.
std::int64_t note_failed_logon(LogonPacing& pacing, const std::string& address,
                               std::int64_t now_ms);

// The failures from the address still remembered at now_ms.
int failed_logons(const LogonPacing& pacing, const std::string& address, std::int64_t now_ms);

// The board's one pacing, shared by serve's loop and the bridges' threads: a failure noted on
// any of them slows the next answer to that address on all.
class SharedLogonPacing {
 public:
  // note_failed_logon and the count after it, as one step.
  std::int64_t note_failure(const std::string& address, std::int64_t now_ms, int& failures);

 private:
  std::mutex mutex_;
  LogonPacing pacing_;
};

}  // namespace yarnloom_board
