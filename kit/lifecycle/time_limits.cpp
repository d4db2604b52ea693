#include "kit/lifecycle/time_limits.h"

#include "kit/lifecycle/pcboard_sys.h"
#include "kit/util/dates.h"

std::int16_t minutes_used() {
  std::int16_t logon = pcboard_sys.block.logon_minutes.int16();
  std::int16_t now = static_cast<std::int16_t>(minutes_now());
  if (now < logon) now = static_cast<std::int16_t>(now + 1440);
  return static_cast<std::int16_t>(now - logon);
}

std::int16_t minutes_left() {
  const PcboardSysBlock& b = pcboard_sys.block;
  std::int16_t left = static_cast<std::int16_t>(
      b.minutes_allowed.int16() - minutes_used() + b.conference_add_time.int16() +
      b.credit_minutes.int16() + b.time_adjustment.int16());
  pcboard_sys.block.minutes_left.set_int16(left);
  return left;
}

// The limit itself is not enforced yet: no call ends for its time here.
void check_time_limit() {}

void check_disconnect_warning() {}
