#include "kit/console/debug_capture.h"

#include "kit/board/call_info.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/fatal_error.h"
#include "kit/files/text_file.h"
#include "kit/files/trace_output.h"

namespace lintel {

namespace {

struct DebugCapture {
  TextFile file;
  bool open = false;
  DebugCaptureTap tap = nullptr;
};

DebugCapture capture;

// The short-write flag is cleared first because any earlier write may have left it set.
bool write_and_flush(std::string_view bytes) {
  if (capture.tap != nullptr) return capture.tap(bytes);
  dos_file_layer_state.short_write = false;
  if (text_write(capture.file, bytes) != kTextIoOk) return false;
  text_flush(capture.file);
  return !dos_file_layer_state.short_write;
}

}  // namespace

bool debug_capture_is_open() {
  return capture.open || capture.tap != nullptr;
}

void open_debug_capture() {
  if (debug_capture_is_open()) return;
  text_bind(capture.file, call_info.debug_capture_path);
  if (text_append(capture.file) != kTextIoOk) {
    dos_file_layer_state.trace_switch = false;
    set_trace_output(nullptr);
    return;
  }
  capture.open = true;
  set_trace_output(&capture.file);
}

void close_debug_capture() {
  if (!debug_capture_is_open()) return;
  // Standard output takes the trace first, so nothing is written to a closing file.
  set_trace_output(nullptr);
  capture.tap = nullptr;
  dos_file_layer_state.trace_switch = false;
  if (!capture.open) return;
  capture.open = false;
  text_close(capture.file);
}

void write_debug_capture(std::string_view bytes) {
  if (!debug_capture_is_open() || write_and_flush(bytes)) return;
  // Closed first, so the fatal path does not write to the broken file again.
  close_debug_capture();
  fatal_error("Error writing the debug capture file");
}

void write_debug_capture_line(std::string_view line) {
  if (capture.open) text_write_line(capture.file, line);
}

void set_debug_capture_tap(DebugCaptureTap tap) {
  capture.tap = tap;
}

void reset_debug_capture_state() {
  if (capture.file.mode != TextMode::closed) text_close(capture.file);
  capture = DebugCapture{};
}

}  // namespace lintel
