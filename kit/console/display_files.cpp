#include "kit/console/display_files.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "kit/board/call_state.h"
#include "kit/console/caller_text.h"
#include "kit/console/colours.h"
#include "kit/console/display_variants.h"
#include "kit/console/input.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/memory_blocks.h"
#include "kit/files/text_file.h"
#include "kit/line/status_line.h"
#include "kit/util/strings.h"

namespace lintel {

namespace {

constexpr std::uint32_t kLargestBuffer = 4096;
constexpr std::size_t kLongestPiece = 200;  // longer lines are shown in pieces
constexpr std::size_t kTopicMax = 40;

// The working state of one display; a display nested in a More prompt has its own.
struct DisplayRun {
  DisplayMode mode = DisplayMode::normal;
  TextSource source = TextSource::sysop;
  int handle = -1;
  DosBlock buffer = nullptr;
  std::uint16_t buffer_size = 0;
  std::uint16_t data_end = 0;  // bytes of data in the buffer
  std::uint16_t next = 0;      // the next byte to take
  Text<255> line;
  bool line_may_hold_token = false;  // a "$" or "@" went onto the line
  bool macros_on = true;
  bool showing = true;  // false while a help topic is searched
  Text<kTopicMax> topic;
  bool ended = false;  // no more data is to be read
};

// Reads again from the beginning of the file: the next byte comes from a fresh read.
void start_over(DisplayRun& run) {
  file_seek(run.handle, 0, 0);
  run.next = run.data_end;
  run.ended = false;
}

std::uint8_t next_byte(DisplayRun& run) {
  if (run.next >= run.data_end) {
    run.buffer[0] = kEndOfFileMark;  // a read of nothing leaves the end mark
    std::int32_t got = file_read(run.handle, run.buffer, run.buffer_size);
    run.data_end = static_cast<std::uint16_t>(std::max<std::int32_t>(got, 1));
    run.next = 0;
  }
  return run.buffer[run.next++];
}

// A PC colour code ("@X" and two digits) at the end of the line becomes its ANSI colour.
void convert_colour_code(Text<255>& line) {
  std::size_t n = line.size();
  if (n < 4 || line[n - 4] != '@' || line[n - 3] != 'X') return;
  Text<4> code(line.view().substr(n - 4));
  line.truncate(n - 4);
  line += attribute_colour(code);
}

// A ":" header while a topic is searched, or a "~" line while one is shown.
void handle_topic_line(DisplayRun& run) {
  const Text<255>& line = run.line;
  if (!run.showing) {
    if (line.first() == ':' && line.view().substr(1).starts_with(run.topic.view())) {
      run.showing = true;
      run.topic = line.view().substr(1);
    }
    return;
  }
  if (line.view().starts_with("~~")) {
    press_enter();
    run.topic.clear();
    start_over(run);
    // A call that ended has no one to read the help again.
    if (call_state.call_ended) run.ended = true;
    return;
  }
  if (line.first() == '~') {
    Text<80> prompt = "Topic:";
    if (!run.topic.empty()) prompt = "[" + run.topic + "] Subtopic:";
    prompt_none(prompt);
    if (input_state.command_line.empty() || call_state.call_ended) {
      run.ended = true;
      return;
    }
    upper_case(input_state.command_line);
    Text<255> topic = run.topic;
    if (!topic.empty()) topic += ' ';
    topic += input_state.command_line;
    run.topic = topic;
    input_state.command_line.clear();
    run.showing = false;
    start_over(run);
    return;
  }
  if (line.first() != ':') send_text(line);
}

void reset_line(DisplayRun& run) {
  run.line.clear();
  run.line_may_hold_token = false;
}

// Line output of the normal and help modes; with its line end when the line ends in the
// file and is shown.
void output_line(DisplayRun& run, bool line_ends = false) {
  // Every "$" and "@" reaches the line through add_byte, which notes it: a line without one
  // holds no token and is spared the expansion's own search for them.
  if (run.macros_on && run.line_may_hold_token) expand_macros(run.line, run.source);
  bool line_end_sent = false;
  if (run.line == "$NOMACS$") {
    run.macros_on = !run.macros_on;
  } else if (run.line == "$HELPFILE$" && run.source == TextSource::sysop) {
    run.mode = DisplayMode::help;
  } else if (run.mode == DisplayMode::help) {
    handle_topic_line(run);
  } else if (line_ends && run.showing) {
    send_and_clear_line(run.line);
    line_end_sent = true;
  } else {
    send_text(run.line);
  }
  reset_line(run);
  if (line_ends && run.showing && !line_end_sent) newline();
}

// The More check at a line end or before a piece of a long line.
void more_check(DisplayRun& run) {
  if (check_more()) {
    run.ended = true;
    reset_line(run);
  }
}

void end_of_line(DisplayRun& run) {
  more_check(run);
  if (run.ended) return;
  if (run.mode == DisplayMode::plain) {
    if (run.line.first() == ';') run.line.set(0, ' ');
    display_line(run.line);
    reset_line(run);
    return;
  }
  output_line(run, true);
}

void add_byte(DisplayRun& run, std::uint8_t c) {
  if (c == '$' || c == '@') run.line_may_hold_token = true;
  run.line.push_back(c);
  convert_colour_code(run.line);
  if (run.line.size() > kLongestPiece) {
    more_check(run);
    if (!run.ended) output_line(run);
  }
}

// The bytes that end a plain run, for the sysop's text and for a caller's (which also stops
// at a raw control byte), looked up rather than tested one by one. A "$" or "@" may begin a
// macro token and an "@" a colour code: they go to add_byte one by one.
struct RunStops {
  bool sysop[256];
  bool caller[256];
};
constexpr RunStops run_stops() {
  RunStops stops{};
  for (int c = 0; c < 256; ++c) {
    stops.sysop[c] = c == 13 || c == 10 || c == kEndOfFileMark || c == '@' || c == '$';
    stops.caller[c] = stops.sysop[c] || is_raw_control(std::uint8_t(c));
  }
  return stops;
}
constexpr RunStops kRunStops = run_stops();

// The bytes that may end a run, 16 at a time: every stop byte is a control byte, "@" or "$".
// Written as byte arithmetic without a branch, the compiler marks all 16 in a few vector
// instructions where a look-up costs six a byte; the marks (1 or 0 a byte) are then read as
// two words, so that the first marked byte is found without a loop over the bytes. The
// look-up then decides on it.
constexpr std::size_t kScanBlock = 16;
struct BlockMarks {
  std::uint64_t first;   // bytes 0 to 7
  std::uint64_t second;  // bytes 8 to 15
};
BlockMarks marks_of_block(const std::uint8_t* p) {
  std::uint8_t marks[kScanBlock];
  for (std::size_t i = 0; i < kScanBlock; ++i) {
    marks[i] = static_cast<std::uint8_t>(p[i] < 0x20) | static_cast<std::uint8_t>(p[i] == '@') |
               static_cast<std::uint8_t>(p[i] == '$');
  }
  BlockMarks m;
  std::memcpy(&m.first, marks, sizeof m.first);
  std::memcpy(&m.second, marks + sizeof m.first, sizeof m.second);
  return m;
}

// Where in its word the first marked byte is (marks not 0).
std::size_t first_marked_byte(std::uint64_t marks) {
  int bit = std::endian::native == std::endian::little ? std::countr_zero(marks)
                                                       : std::countl_zero(marks);
  return static_cast<std::size_t>(bit) / 8;
}

// Plain bytes from the buffer straight onto the line, as many as can go at once: no line
// end, no end mark, no "$" or "@" that may begin a token or a colour code, no byte that
// caller text drops, and no piece boundary on the way.
void add_plain_run(DisplayRun& run) {
  const std::uint16_t start = run.next;
  const bool* stops = run.source == TextSource::caller ? kRunStops.caller : kRunStops.sysop;
  // At a stop already (the line feed after a carriage return, say): no run to look for.
  if (start >= run.data_end || stops[run.buffer[start]]) return;
  std::size_t room = kLongestPiece - std::min(kLongestPiece, run.line.size());
  const std::size_t limit = std::min<std::size_t>(run.data_end, start + room);
  if (start >= limit) return;
  std::size_t next = start;
  // From a byte known to be plain, to the next byte that may end the run (bytes one by one
  // once fewer than a block are left), and on from there if the look-up lets it pass.
  while (next < limit && !stops[run.buffer[next]]) {
    ++next;
    while (limit - next >= kScanBlock) {
      BlockMarks m = marks_of_block(run.buffer + next);
      if ((m.first | m.second) != 0) {
        next += m.first != 0 ? first_marked_byte(m.first)
                             : sizeof m.first + first_marked_byte(m.second);
        break;
      }
      next += kScanBlock;
    }
  }
  run.next = static_cast<std::uint16_t>(next);
  run.line.append(
      std::string_view(reinterpret_cast<const char*>(run.buffer + start), next - start));
}

void show_data(DisplayRun& run) {
  int careful_bytes = 0;  // an "@" and the three bytes after it go one by one
  while (!run.ended) {
    output_state.current_colour.clear();  // a More prompt inside the file restores no colour
    if (careful_bytes == 0) add_plain_run(run);
    std::uint8_t c = next_byte(run);
    // A line feed right after a carriage return is taken with it: one turn of the loop for
    // the usual line end rather than two.
    if (c == 13 && run.next < run.data_end && run.buffer[run.next] == 10)
      c = run.buffer[run.next++];
    if (c == '@') careful_bytes = 4;
    if (careful_bytes > 0) --careful_bytes;
    if (c == 13) {
      // ignored: a line ends at its line feed
    } else if (c == 10) {
      end_of_line(run);
    } else if (c == kEndOfFileMark) {
      output_line(run);
      run.ended = true;
    } else if (run.source == TextSource::caller && is_raw_control(c)) {
      // dropped: a caller's bytes never steer the reader's terminal
    } else {
      add_byte(run, c);
    }
    if (run.mode == DisplayMode::help && !run.showing && run.ended && !call_state.call_ended) {
      send_line("Sorry, help topic not available.");
      start_over(run);
      run.topic.clear();
      run.showing = true;
    }
  }
}

}  // namespace

void display_file(std::string_view name, DisplayMode mode, TextSource source) {
  if (check_more() || name.empty()) return;
  Text<65> chosen = choose_display_file(name);
  if (chosen.empty()) return;

  DisplayRun run;
  run.mode = mode;
  run.source = source;
  run.handle = file_open(chosen, 0);
  if (run.handle < 0) return;

  colour_default();
  std::uint32_t size = std::min(kLargestBuffer, largest_free_block() / 4);
  if (size < 1) {
    show_and_log("Can't allocate DISPLAY_FILE buffer!", true);
    file_close(run.handle);
    return;
  }
  run.buffer_size = static_cast<std::uint16_t>(size);
  dos_getmem(run.buffer, run.buffer_size);

  if (mode == DisplayMode::help && !input_state.command_line.empty()) {
    // The caller's remaining words name the topic to search.
    run.showing = false;
    run.topic = input_state.command_line;
  }

  show_data(run);

  output_line(run);
  file_close(run.handle);
  free_dos_block(run.buffer);
  status_line(0);
  if (output_state.line_counter.wants_redraw()) output_state.line_counter = 1;
}

}  // namespace lintel
