// The line counter: the lines sent since the last prompt, or one of six states that the output
// path, paging and line input set and test. The states are ranges of one 16-bit count because
// a state goes on counting lines (a stopped display still counts towards its redraw).
#pragma once

#include <cstdint>

namespace lintel {

constexpr std::int16_t kLineCounterNonStop = -30000;  // set by the non-stop answers
constexpr std::int16_t kLineCounterClosing = -10000;  // set by the closing
constexpr std::int16_t kLineCounterStopped = 1000;    // 1000..1999: No at a More prompt
constexpr std::int16_t kLineCounterStoppedEnd = 1999;
constexpr std::int16_t kLineCounterRedraw = 2000;        // 2000 and above: redraw the prompt
constexpr std::int16_t kLineCounterRedrawPrompt = 3000;  // above: line input redraws at once
constexpr std::int16_t kLineCounterCancelled = 8000;     // above: output cancelled by Ctrl-K
constexpr std::int16_t kLineCounterFlushed = 9000;       // what the Ctrl-K flush sets

enum class LineCounterState : std::uint8_t {
  non_stop,        // the caller answered non-stop: no More prompt
  closing,         // the call's closing shows its last lines
  counting,        // lines since the last prompt
  stopped,         // No at a More prompt: the display breaks off
  redraw,          // the prompt must be redrawn at the next key wait
  redraw_at_once,  // line input redraws its prompt before it waits
  cancelled,       // the sysop's Ctrl-K cancelled the output
};

class LineCounter {
 public:
  // Converts both ways, so that a count or a state's value is set and compared as it stands.
  constexpr LineCounter(std::int16_t value = 0) : value_(value) {}
  constexpr operator std::int16_t() const { return value_; }

  LineCounter& operator++() {
    ++value_;
    return *this;
  }

  constexpr LineCounterState state() const {
    if (value_ < kLineCounterClosing) return LineCounterState::non_stop;
    if (value_ < 0) return LineCounterState::closing;
    if (value_ < kLineCounterStopped) return LineCounterState::counting;
    if (value_ <= kLineCounterStoppedEnd) return LineCounterState::stopped;
    if (value_ <= kLineCounterRedrawPrompt) return LineCounterState::redraw;
    if (value_ <= kLineCounterCancelled) return LineCounterState::redraw_at_once;
    return LineCounterState::cancelled;
  }

  constexpr bool stopped() const { return state() == LineCounterState::stopped; }
  // Stopped, or any state above it: output breaks off rather than pages.
  constexpr bool output_breaks_off() const { return value_ >= kLineCounterStopped; }
  // The prompt must be redrawn (the redraw, redraw-at-once and cancelled states).
  constexpr bool wants_redraw() const { return value_ >= kLineCounterRedraw; }
  constexpr bool redraws_at_once() const { return value_ > kLineCounterRedrawPrompt; }
  constexpr bool cancelled() const { return state() == LineCounterState::cancelled; }
  constexpr bool counted_between(std::int16_t low, std::int16_t high) const {
    return value_ >= low && value_ <= high;
  }

 private:
  std::int16_t value_;
};

}  // namespace lintel
