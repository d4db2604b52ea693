// What the file layer has to tell the sysop and the caller (a copy without a buffer). The
// console shows and logs it; the call registers the console's show_and_log here at start-up.
// Until then a report goes to the trace output.
#pragma once

#include <string_view>

namespace lintel {

using FileReportWriter = void (*)(std::string_view text, bool show);

void set_file_report_writer(FileReportWriter writer);
bool file_report_writer_filled();
// No writer: reports go to the trace output again.
void reset_file_reports_state();
// Shown to the caller when show is true, and logged.
void report_file_trouble(std::string_view text, bool show);

}  // namespace lintel
