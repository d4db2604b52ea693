// One megabyte of local output through the ANSI interpreter to the virtual screen: plain
// text, and coloured text with a sequence every few words.
#include <benchmark/benchmark.h>

#include <string>

#include "kit/line/ansi_interpreter.h"
#include "kit/line/sysop_screen.h"

namespace lintel {

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

// Every piece is far shorter than a megabyte, so the final cut can fall inside a piece, even
// inside an escape sequence. Both texts then have exactly the same length.
std::string repeat_to_megabyte(const std::string& piece) {
  std::string text;
  while (text.size() < kMegabyte) text += piece;
  text.resize(kMegabyte);
  return text;
}

void run(benchmark::State& state, const std::string& text) {
  // The resets run once, before the timed loop. Colours, cursor and an unfinished sequence
  // therefore carry over from one pass to the next.
  reset_sysop_screen_state();
  reset_ansi_interpreter_state();
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    // substr shortens the last chunk: 255-byte writes make 4112 full ones and one of 16 bytes,
    // while 4096 divides the megabyte into 256.
    for (std::size_t pos = 0; pos < text.size(); pos += chunk) {
      ansi_write(std::string_view(text).substr(pos, chunk));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_AnsiPlainText(benchmark::State& state) {
  static const std::string text = repeat_to_megabyte(
      "The quick brown fox jumps over the lazy dog, line after line of a story.\r\n");
  run(state, text);
}

void BM_AnsiColouredText(benchmark::State& state) {
  static const std::string text = repeat_to_megabyte(
      "\x1b[0;1;33mChapter\x1b[0m one: \x1b[1;32mthe fox\x1b[0m jumps over \x1b[5;10H"
      "\x1b[1;44mthe dog\x1b[K\x1b[0m\r\n");
  run(state, text);
}

BENCHMARK(BM_AnsiPlainText)->Arg(255)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnsiColouredText)->Arg(255)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace lintel
