// For tests: the fake wall clock set forward or back while a wait runs, as a daylight saving
// change or a sysop setting the time does. The monotonic clock is left alone.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/time/clock.h"
#include "platform/time/timeslice.h"

namespace clock_test {

struct WallJump {
  std::int64_t after_ms;  // waiting time, on the monotonic clock, since the jumps were scheduled
  std::int64_t shift_ms;  // forward (> 0) or back
};

struct WallJumps {
  std::vector<WallJump> pending;  // in order of after_ms
  std::int64_t scheduled_at_ms = 0;
};

inline WallJumps& wall_jumps() {
  static WallJumps jumps;
  return jumps;
}

inline void jump_when_due() {
  WallJumps& j = wall_jumps();
  const std::int64_t waited = platform_monotonic_ms() - j.scheduled_at_ms;
  while (!j.pending.empty() && j.pending.front().after_ms <= waited) {
    platform_clock_shift_wall_ms(j.pending.front().shift_ms);
    j.pending.erase(j.pending.begin());
  }
}

// The jumps happen at the time slices given up from now on; stop_wall_jumps() ends them.
inline void schedule_wall_jumps(std::vector<WallJump> jumps) {
  wall_jumps() = WallJumps{std::move(jumps), platform_monotonic_ms()};
  platform_add_before_wait(jump_when_due);
}

inline void stop_wall_jumps() {
  platform_remove_before_wait(jump_when_due);
  wall_jumps() = WallJumps{};
}

constexpr std::int64_t kHourMs = 3600000;

}  // namespace clock_test
