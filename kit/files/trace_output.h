// DOS standard output as a text file, and the trace output: the standard output, or the debug
// capture file while that is open. The file layer below traces through kit/util/trace.h; this
// unit registers the writer, so the DOS file layer needs no text files.
#pragma once

#include <string_view>

#include "kit/files/text_file.h"

namespace lintel {

struct TraceOutputState {
  TextFile standard_output;          // DOS handle 1, bound at start
  TextFile* trace_output = nullptr;  // null: standard_output
};

extern TraceOutputState trace_output_state;

// Standard output bound, the trace output on it, and the trace writer registered.
void reset_trace_output_state();

// nullptr makes the standard output the trace output again.
void set_trace_output(TextFile* file);
TextFile& trace_output();
// Writes s and CR LF to the trace output; returns the text file's I/O result.
int trace_line(std::string_view s);

}  // namespace lintel
