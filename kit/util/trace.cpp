/*
 * Passes each trace line to the writer registered last and hands back its result, or 0 without
 * one.
 */
#include "kit/util/trace.h"

namespace lintel {

namespace {

TraceWriter trace_writer = nullptr;

}  // namespace

void set_trace_writer(TraceWriter writer) {
  trace_writer = writer;
}

void reset_trace_state() {
  trace_writer = nullptr;
}

int trace_text_line(std::string_view line) {
  return trace_writer != nullptr ? trace_writer(line) : 0;
}

}  // namespace lintel
