/*
 * Wraps a libtelnet tracker so that a caller's line sees plain data. libtelnet returns its results
 * through handle_event, which appends them to the strings that `data` and `wire_out` point at.
 * Each public call sets those pointers before it enters libtelnet and clears them before it
 * returns, so no reference to a caller's string outlives the call.
 */
#include "platform/pc/telnet_line.h"

#include <libtelnet.h>

namespace {

// What the door does (us) and lets the far end do (him).
const telnet_telopt_t kDoorOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

struct TelnetLine {
  telnet_t* telnet = nullptr;
  // Where the event handler puts what it decodes during one call.
  std::string* data = nullptr;
  std::string* wire_out = nullptr;
  // Kept in the line and not in append_data, so a CR that ends one read still swallows the NUL or
  // LF that starts the next.
  bool last_was_cr = false;
  bool break_seen = false;
  bool broken = false;
};

namespace {

// CR NUL and CR LF are how a telnet client ends a line: both stand for the Enter key.
void append_data(TelnetLine& line, const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    char c = bytes[i];
    // The old state is saved before it is overwritten. In CR CR LF the second CR follows a CR but
    // is kept, and only the LF is dropped.
    bool follows_cr = line.last_was_cr;
    line.last_was_cr = c == '\r';
    if (follows_cr && (c == '\0' || c == '\n')) continue;
    line.data->push_back(c);
  }
}

void handle_event(telnet_t*, telnet_event_t* event, void* user_data) {
  TelnetLine& line = *static_cast<TelnetLine*>(user_data);
  switch (event->type) {
    case TELNET_EV_DATA:
      if (line.data != nullptr) append_data(line, event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      if (line.wire_out != nullptr) line.wire_out->append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_IAC:
      if (event->iac.cmd == TELNET_BREAK) line.break_seen = true;
      break;
    case TELNET_EV_ERROR:
      // Only noted here, because this runs inside telnet_recv and the tracker must not be freed
      // under it.
      line.broken = true;
      break;
    default:
      break;
  }
}

// The tracker holds the address of `line`, so the TelnetLine must stay where it is until the
// tracker is freed.
telnet_t* new_tracker(TelnetLine& line) {
  return telnet_init(kDoorOptions, handle_event, 0, &line);
}

}  // namespace

TelnetLine* telnet_line_open(std::string& wire_out) {
  auto* line = new TelnetLine;
  line->telnet = new_tracker(*line);
  // Set before the negotiation starts, since handle_event drops bytes to send while wire_out is
  // null.
  line->wire_out = &wire_out;
  telnet_negotiate(line->telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(line->telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(line->telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(line->telnet, TELNET_DO, TELNET_TELOPT_BINARY);
  line->wire_out = nullptr;
  return line;
}

void telnet_line_close(TelnetLine* line) {
  if (line == nullptr) return;
  if (line->telnet != nullptr) telnet_free(line->telnet);
  delete line;
}

bool telnet_line_receive(TelnetLine* line, std::span<const std::uint8_t> wire, std::string& data,
                         std::string& wire_out) {
  line->data = &data;
  line->wire_out = &wire_out;
  // Cleared for each call, so a break is reported by the call that decoded it and not again.
  line->break_seen = false;
  telnet_recv(line->telnet, reinterpret_cast<const char*>(wire.data()), wire.size());
  if (line->broken) {
    // An error leaves libtelnet's parser in an undefined state: start over.
    telnet_free(line->telnet);
    line->telnet = new_tracker(*line);
    line->broken = false;
  }
  line->data = nullptr;
  line->wire_out = nullptr;
  return line->break_seen;
}

void telnet_line_send(TelnetLine* line, std::string_view data, std::string& wire_out) {
  line->wire_out = &wire_out;
  // One call may raise several send events, as doubled FFh bytes go out separately; handle_event
  // appends them in order.
  telnet_send(line->telnet, data.data(), data.size());
  line->wire_out = nullptr;
}
