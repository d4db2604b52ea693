// The trace output as the lowest layer sees it: a line for the sysop's diagnosis (a heap that
// runs short). The file layer owns the trace output and registers its writer when it starts;
// until then a trace line goes nowhere.
#pragma once

#include <string_view>

namespace lintel {

// The writer returns its I/O result, 0 when the line was written.
using TraceWriter = int (*)(std::string_view line);

void set_trace_writer(TraceWriter writer);
// No writer: a trace line goes nowhere again.
void reset_trace_state();
// The writer's result; 0 without a writer.
int trace_text_line(std::string_view line);

}  // namespace lintel
