/*
 * Reads the node status file of a networked board and either prints its occupied records as a
 * table or looks among them for a chat request to this node. Both uses go through for_each_node,
 * which opens and closes the file on each call and offers a visitor no way to stop it, so the
 * visitors pass over records themselves. Colour tokens in fixed text go through display, while
 * callers' text goes through send_text. The chat check keeps its last poll time and its off switch
 * in sysop_keys.
 */
#include "kit/call/node_status.h"

#include <string>
#include <string_view>

#include "kit/board/pcboard_dat.h"
#include "kit/call/sysop_keys.h"
#include "kit/console/display_files.h"
#include "kit/console/input.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/files/dos_file_layer.h"
#include "kit/util/dates.h"
#include "kit/util/heap_text.h"
#include "kit/util/numbers.h"
#include "kit/util/strings.h"

namespace lintel {

namespace {

constexpr std::size_t kRecordsPerRead = 20;
constexpr int kReadWriteDenyNone = 2;
constexpr std::int32_t kSecondsPerDay = 86400;

struct StatusText {
  char letter;
  const char* text;
};
constexpr StatusText kStatusTexts[] = {
    {' ', "No Caller this Node"}, {'A', "Available for Chat"}, {'D', "Out of Code in Door"},
    {'L', "Auto Logoff Pending"}, {'R', "Chat Request Sent"},  {'U', "Unavailable for Chat"},
    {'T', "Transferring a File"}, {'E', "Entering a Message"}, {'G', "Chatting with Group"},
    {'X', "Drop to DOS Pending"},
};

// Callers typed the names and cities: they are sent as they are, never expanded as tokens,
// and without control bytes, so they cannot move the cursor of the screens they reach.
Text<80> without_controls(std::string_view raw) {
  Text<80> t;
  for (char c : raw) {
    // The cast keeps bytes from 128 up, which a signed char would make negative and so drop.
    if (static_cast<unsigned char>(c) >= 32) t += c;
  }
  return t;
}

Text<80> caller_field(std::string_view raw) {
  Text<80> t = without_controls(raw);
  trim_trailing(t);
  return t;
}

bool record_in_use(const NodeStatusRecord& r) {
  return r.node_text[0] != ' ';
}

// Once the file is open calls opened(), then visit(record, n) for each record, n counted from
// 1, reading 20 records at a time. Nothing happens when the file cannot be opened.
template <typename Opened, typename Visit>
void for_each_node(Opened opened, Visit visit) {
  std::string_view path = heap_text_view(board_config.node_status_path);
  if (path.empty()) return;
  int handle = file_open(path, kReadWriteDenyNone);
  if (handle < 0) return;
  opened();
  NodeStatusRecord block[kRecordsPerRead];
  int n = 0;
  for (;;) {
    std::int32_t got = file_read(handle, block, sizeof block);
    if (got <= 0) break;
    // The division leaves out an incomplete record at the end: 100 bytes give one record of 53.
    std::size_t records = static_cast<std::size_t>(got) / sizeof(NodeStatusRecord);
    for (std::size_t i = 0; i < records; ++i) visit(block[i], ++n);
    if (static_cast<std::size_t>(got) < sizeof block) break;
  }
  file_close(handle);
}

}  // namespace

const char* node_status_text(char letter) {
  for (const StatusText& s : kStatusTexts) {
    if (s.letter == letter) return s.text;
  }
  return "Chatting with Node ";
}

void node_status_list() {
  bool stopped = false;
  auto header = [] {
    newline();
    display_line("Node          Status                     Caller");
    send_line("----   ---------------------   -------------------------");
  };
  for_each_node(header, [&](const NodeStatusRecord& r, int) {
    if (!record_in_use(r) || stopped) return;
    // Asked after the test of stopped, so one No is not followed by another prompt.
    if (check_more()) {
      stopped = true;  // the rest is read but not shown
      return;
    }
    // One blank, two node characters and four blanks fill seven columns, as four dashes and three
    // blanks do in the header.
    display("$RED$ ");
    send_text(without_controls(std::string_view(r.node_text, 2)));
    send_text("    ");
    display("$GREEN$");
    send_text(pad_text(Text<80>(node_status_text(r.status)), 21));
    display("   $CYAN$");
    send_text(caller_field(std::string_view(r.name, sizeof r.name)));
    Text<80> city = caller_field(std::string_view(r.city, sizeof r.city));
    if (r.city[0] != ' ' && !city.empty()) send_text(" - " + city);
    clear_to_eol();
    newline();
  });
}

void chat_request_check() {
  if (!board_config.networked || !sysop_keys.chat_polling) return;
  std::int32_t now = seconds_now();
  // A last poll at 86390 and a clock of 30 give 86430, 40 seconds on. The raised number is what
  // gets stored, and later readings that day are raised in the same way.
  if (now < sysop_keys.last_chat_poll) now += kSecondsPerDay;  // midnight passed
  if (sysop_keys.last_chat_poll + board_config.chat_check_seconds > now) return;
  sysop_keys.last_chat_poll = now;
  std::int16_t mine = digits_int(Text<128>(heap_text_view(board_config.node_number)));
  for_each_node([] {},
                [&](const NodeStatusRecord& r, int n) {
                  if (!record_in_use(r)) return;
                  const char asked[2] = {r.status, r.chat_node};
                  if (digits_int(Text<128>(std::string_view(asked, 2))) != mine) return;
                  clear_line(0);
                  // Set before the display call below, whose $5W$ reads this slot.
                  macro_slots.slot5 = static_cast<std::uint16_t>(n);
                  display("$RED$(");
                  send_text(caller_field(std::string_view(r.name, sizeof r.name)));
                  display(") on node ($5W$) wants to CHAT with you!");
                  beep();
                  newline();
                  display_file("LTLREQ");
                  // Only later calls see this; the pass goes on, so a second request further down
                  // the file is shown too.
                  sysop_keys.chat_polling = false;
                  request_redraw();
                });
}

}  // namespace lintel
