/*
 * Checks where one line counter state ends and the next begins, by building counters from plain
 * values and reading the state and the derived tests back.
 */
#include "kit/console/line_counter.h"

#include <gtest/gtest.h>

namespace lintel {

namespace {

TEST(LineCounter, StateOfEachRangeAndItsEdges) {
  struct Case {
    std::int16_t value;
    LineCounterState state;
  };
  // Both sides of a border are listed because the comparisons differ: -10000 is still closing and
  // -10001 non-stop, while 3000 is still redraw and 3001 redraws at once.
  const Case cases[] = {
      {kLineCounterNonStop, LineCounterState::non_stop},
      {kLineCounterClosing - 1, LineCounterState::non_stop},
      {kLineCounterClosing, LineCounterState::closing},
      {-1, LineCounterState::closing},
      {0, LineCounterState::counting},
      {999, LineCounterState::counting},
      {kLineCounterStopped, LineCounterState::stopped},
      {kLineCounterStoppedEnd, LineCounterState::stopped},
      {kLineCounterRedraw, LineCounterState::redraw},
      {kLineCounterRedrawPrompt, LineCounterState::redraw},
      {kLineCounterRedrawPrompt + 1, LineCounterState::redraw_at_once},
      {kLineCounterCancelled, LineCounterState::redraw_at_once},
      {kLineCounterCancelled + 1, LineCounterState::cancelled},
      {kLineCounterFlushed, LineCounterState::cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(LineCounter(c.value).state(), c.state);
  }
}

TEST(LineCounter, EveryStateFromStoppedUpBreaksOffOutput) {
  EXPECT_FALSE(LineCounter(999).output_breaks_off());
  EXPECT_TRUE(LineCounter(kLineCounterStopped).output_breaks_off());
  EXPECT_TRUE(LineCounter(kLineCounterFlushed).output_breaks_off());
  // The two tests have different thresholds: 1999 breaks output off (1000 and up) but asks for no
  // redraw (2000 and up).
  EXPECT_FALSE(LineCounter(kLineCounterStoppedEnd).wants_redraw());
  EXPECT_TRUE(LineCounter(kLineCounterFlushed).wants_redraw());
}

TEST(LineCounter, CountsOnInAnyState) {
  LineCounter counter(kLineCounterStoppedEnd);
  // 1999 + 1 = 2000, so plain counting carries a stopped display into the redraw state.
  ++counter;
  EXPECT_EQ(counter.state(), LineCounterState::redraw);
  EXPECT_EQ(counter, kLineCounterRedraw);
}

}  // namespace

}  // namespace lintel
