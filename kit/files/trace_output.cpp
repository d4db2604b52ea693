#include "kit/files/trace_output.h"

#include "kit/util/trace.h"

namespace lintel {

namespace {

// The start value: standard output bound, so traces work before the program starts the kit.
TraceOutputState fresh_state() {
  TraceOutputState s;
  text_bind_standard_output(s.standard_output);
  return s;
}

}  // namespace

TraceOutputState trace_output_state = fresh_state();

void reset_trace_output_state() {
  trace_output_state = fresh_state();
  set_trace_writer(trace_line);
}

void set_trace_output(TextFile* file) {
  trace_output_state.trace_output = file;
}

TextFile& trace_output() {
  TraceOutputState& s = trace_output_state;
  return s.trace_output ? *s.trace_output : s.standard_output;
}

int trace_line(std::string_view s) {
  return text_write_line(trace_output(), s);
}

}  // namespace lintel
