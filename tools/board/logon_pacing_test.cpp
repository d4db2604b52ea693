#include "tools/board/logon_pacing.h"

#include <gtest/gtest.h>

namespace yarnloom_board {

namespace {

TEST(LogonPacing, EachFailureFromTheThirdOnWaitsLonger) {
  LogonPacing pacing;
  const std::int64_t waits[] = {0, 0, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
  std::int64_t now = 1000;
  for (std::int64_t wait : waits) {
    EXPECT_EQ(note_failed_logon(pacing, "192.0.2.7", now), wait) << "at " << now;
    now += wait + 500;  // the caller tries again as soon as the board answers
  }
  // Another address is not slowed by it.
  EXPECT_EQ(note_failed_logon(pacing, "2001:db8::1", now), 0);
}

TEST(LogonPacing, TheCountIsKeptAcrossCallsUntilTheAddressIsQuiet) {
  struct Case {
    std::int64_t quiet_ms;  // between the third and the fourth failure
    std::int64_t fourth_wait;
  } cases[] = {
      {1000, 4000}, {kPacingMemoryMs - 1, 4000}, {kPacingMemoryMs, 0},  // forgotten: a fresh start
  };
  for (const Case& c : cases) {
    LogonPacing pacing;
    for (int i = 0; i < 3; ++i) note_failed_logon(pacing, "198.51.100.2", 0);
    EXPECT_EQ(failed_logons(pacing, "198.51.100.2", c.quiet_ms), c.fourth_wait ? 3 : 0);
    EXPECT_EQ(note_failed_logon(pacing, "198.51.100.2", c.quiet_ms), c.fourth_wait) << c.quiet_ms;
  }
}

TEST(LogonPacing, ManyAddressesDoNotGrowItWithoutEnd) {
  LogonPacing pacing;
  for (int i = 0; i < 3; ++i) note_failed_logon(pacing, "203.0.113.9", 0);
  for (std::size_t i = 0; i < kPacedAddresses + 100; ++i) {
    note_failed_logon(pacing, "2001:db8::" + std::to_string(i), 1 + static_cast<std::int64_t>(i));
  }
  EXPECT_LE(pacing.addresses.size(), kPacedAddresses);
}

}  // namespace

}  // namespace yarnloom_board
