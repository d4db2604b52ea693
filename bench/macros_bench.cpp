// expand_macros on the two kinds of text the door shows: plain ones and ones full of tokens.
#include <benchmark/benchmark.h>

#include "kit/board/call_info.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "tests/support/fresh_kit_test_support.h"

using namespace lintel;

namespace {

// Each turn expands a fresh copy, as the door expands each text it shows.
void expand_copies(benchmark::State& state, const Text<255>& line) {
  for (auto _ : state) {
    Text<255> s = line;
    expand_macros(s);
    benchmark::DoNotOptimize(s);
  }
}

void BM_ExpandMacrosNoTokens(benchmark::State& state) {
  reset_whole_kit_for_test();
  const Text<255> line(
      "Once upon a time, in a village at the edge of the forest, there lived a weaver who "
      "could spin a story out of any thread that was handed to her.");
  expand_copies(state, line);
}
BENCHMARK(BM_ExpandMacrosNoTokens);

// The time display in front of every More prompt.
void BM_ExpandMacrosPrompt(benchmark::State& state) {
  reset_whole_kit_for_test();
  output_state.graphics = true;
  const Text<255> line("$YELLOW$($RED$@TIMELEFT@ left$YELLOW$) ");
  expand_copies(state, line);
}
BENCHMARK(BM_ExpandMacrosPrompt);

void BM_ExpandMacrosManyTokens(benchmark::State& state) {
  reset_whole_kit_for_test();
  output_state.graphics = true;
  call_info.caller_name = "JOHN SMITH";
  const Text<255> line(
      "$YELLOW$(@X1F@TIMELEFT@ left$YELLOW$) $GREEN$@USER@ $CYAN$on $WHITE$@SYSDATE@ "
      "@SYSTIME@ $RED$$5W$ $6W$ $3$ $BLUE$@SECURITY@ $MAGENTA$@BYTESLEFT@ $GRAY$$DEFAULT$");
  expand_copies(state, line);
}
BENCHMARK(BM_ExpandMacrosManyTokens);

}  // namespace
