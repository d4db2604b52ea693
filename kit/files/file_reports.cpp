/*
 * Passes file trouble to one registered writer, held in a file-wide pointer, or to the trace
 * output while that pointer is null.
 */
#include "kit/files/file_reports.h"

#include "kit/files/dos_file_layer.h"
#include "kit/files/trace_output.h"

namespace lintel {

namespace {

FileReportWriter file_report_writer = nullptr;

}  // namespace

void set_file_report_writer(FileReportWriter writer) {
  file_report_writer = writer;
}

void reset_file_reports_state() {
  file_report_writer = nullptr;
}

bool file_report_writer_filled() {
  return file_report_writer != nullptr;
}

void report_file_trouble(std::string_view text, bool show) {
  if (file_report_writer != nullptr) {
    file_report_writer(text, show);
  } else {
    // The show flag has no effect on this path.
    trace_line(text);
  }
}

}  // namespace lintel
