// The debug capture file: while it is open it is the kit's trace output and takes a copy of
// every text sent to the caller. The output path writes to it; the start-up opens it when the
// trace switch is on, the closing and the fatal path close it.
#pragma once

#include <string_view>

namespace lintel {

bool debug_capture_is_open();

// Opens the debug capture path of CallInfo for appending and makes it the trace output. A file
// that cannot be opened switches the trace switch off and leaves the trace where it was.
void open_debug_capture();
// Closes the file (or takes a test's tap away), switches the trace switch off and gives the
// trace output back to the standard output.
void close_debug_capture();

// A copy of a text sent, written and flushed at once so that the file holds everything up to
// a crash. A write that fails closes the file and is a fatal error.
void write_debug_capture(std::string_view bytes);
// A line of its own, CR LF after it: the start-up's note of the caller.
void write_debug_capture_line(std::string_view line);

// For tests, which read what reaches the caller here: while a tap is set the capture counts
// as open and the copies of the texts sent go to the tap instead of the file. A tap that
// returns false is a failed write.
using DebugCaptureTap = bool (*)(std::string_view bytes);
void set_debug_capture_tap(DebugCaptureTap tap);

// Closes a file left open and takes the tap away.
void reset_debug_capture_state();

}  // namespace lintel
