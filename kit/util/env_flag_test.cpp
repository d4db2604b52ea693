/*
 * Sets a scratch variable in the process environment and checks which values count as on.
 */
#include "kit/util/env_flag.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace lintel {

namespace {

TEST(EnvFlag, OnlyOnInAnyCaseIsOn) {
  // "ON " is off because blanks are not trimmed.
  const std::pair<const char*, bool> cases[] = {
      {"ON", true},   {"on", true}, {"oN", true}, {"ON ", false},
      {"OFF", false}, {"", false},  {"1", false},
  };
  for (const auto& [value, on] : cases) {
    setenv("LTL_TEST_FLAG", value, 1);
    EXPECT_EQ(env_flag_on("LTL_TEST_FLAG"), on) << value;
  }
  unsetenv("LTL_TEST_FLAG");
  // Unset is off, just like empty.
  EXPECT_FALSE(env_flag_on("LTL_TEST_FLAG"));
}

TEST(EnvFlag, ValueIsTakenAsTwentyCharacters) {
  setenv("LTL_TEST_FLAG", "on                    X", 1);  // X beyond the 20th character
  // The cut removes the X, but the blanks after "on" remain.
  EXPECT_FALSE(env_flag_on("LTL_TEST_FLAG"));
  unsetenv("LTL_TEST_FLAG");
}

}  // namespace

}  // namespace lintel
