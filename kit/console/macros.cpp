// Macro expansion: a table of 71 tokens scanned in a fixed order, with restarts so that
// tokens inside the values of other tokens are expanded too.
#include "kit/console/macros.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_fields.h"
#include "kit/board/pcboard_sys.h"
#include "kit/board/pcboard_users.h"
#include "kit/board/time_used.h"
#include "kit/console/caller_text.h"
#include "kit/console/colours.h"
#include "kit/console/debug_capture.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/line/serial_port.h"
#include "kit/line/sysop_screen.h"
#include "kit/util/dates.h"
#include "kit/util/numbers.h"
#include "kit/util/paths.h"
#include "kit/util/strings.h"

namespace lintel {

namespace {

// A token's value; nullopt leaves the token in the text (the board gave no such value).
using MacroValue = std::optional<Text<128>>;

// ---------------------------------------------------------------------------------------
// Value helpers.

// A number's digits with thousands commas (the digits cut to 20 first).
Text<128> grouped(std::string_view digits) {
  return comma_text(Text<20>(digits));
}

// Kilobytes: the number followed by "k" before the commas go in, so 1024 shows as 1,024k.
Text<128> grouped_kilobytes(std::string_view digits) {
  return grouped(Text<20>(digits) + "k");
}

template <std::size_t N>
Text<128> trimmed(const FixedText<N>& field) {
  return field.trimmed();
}

// A heap text of PCBOARD.DAT, trimmed; nullopt when the board gave none.
MacroValue board_text(HeapText ref) {
  if (ref == nullptr) return std::nullopt;
  Text<128> value(heap_text_view(ref));
  trim_trailing(value);
  return value;
}

Text<128> yymmdd_value(const FixedText<6>& field) {
  return yymmdd_display(field.raw());
}

// The scratch and mail names: their prefixes are empty in this kit.
Text<128> archive_name() {
  return path_join3("", int_text(user_record.scratch_number), ".ZIP");
}

constexpr std::int16_t kUnlimitedDownload = 32767;

// Membership of conference n, which start-up never loads a conference table for. The one
// conference this kit knows, the main board (0), holds every caller; any other answers no.
bool caller_in_conference(std::int32_t n) {
  return n == 0;
}

// ---------------------------------------------------------------------------------------
// The values of the ordinary tokens, in table order.

MacroValue slot2() {
  return macro_slots.slot2;
}
MacroValue slot3() {
  return macro_slots.slot3;
}
MacroValue slot4() {
  return macro_slots.slot4;
}
MacroValue slot5() {
  return grouped(word_text(macro_slots.slot5));
}
MacroValue slot6() {
  return grouped(word_text(macro_slots.slot6));
}
MacroValue slot7() {
  return grouped(long_text(macro_slots.slot7));
}
MacroValue slot8() {
  return grouped(mbf_single_text(std::span<const std::uint8_t, 4>(macro_slots.slot8)));
}
MacroValue connect_speed() {
  return trimmed(pcboard_sys.block.connect_speed);
}
MacroValue port_speed() {
  return trimmed(pcboard_sys.block.port_speed);
}
MacroValue port_number() {
  return grouped(
      int_text(call_state.local ? 0 : static_cast<std::int16_t>(serial_port.port_number)));
}
MacroValue result_file() {
  return path_join("", "$DOOR.RES");
}
MacroValue name_file() {
  Text<128> value("@");
  value += call_info.system_directory;
  value += "\\$DOOR.NAM";
  return value;
}
MacroValue first_name() {
  return call_info.first_name;
}
MacroValue scratch_name() {
  return archive_name();
}
MacroValue mail_name() {
  return archive_name();
}
MacroValue sysop_name() {
  return board_text(board_config.sysop_name);
}
MacroValue caller_name() {
  return call_info.caller_name;
}
MacroValue conference_shown() {
  return grouped(int_text(user_record.conference_shown));
}
// The minutes-left field, as the time checks last computed it.
MacroValue time_left() {
  return grouped(int_text(pcboard_sys.block.minutes_left.int16()));
}
MacroValue node_number() {
  return board_text(board_config.node_number);
}
MacroValue conference_number() {
  return grouped(int_text(call_info.current_conference));
}
MacroValue board_name() {
  return board_text(board_config.board_name);
}
MacroValue byte_limit() {
  std::int16_t limit = pcboard_sys.block.download_allowance.int16();
  if (limit == kUnlimitedDownload) return Text<128>("Unlimited");
  return grouped_kilobytes(int_text(limit));
}
MacroValue bytes_left() {
  if (pcboard_sys.block.download_allowance.int16() == kUnlimitedDownload) {
    return Text<128>("Unlimited");
  }
  return grouped_kilobytes(word_text(download_k_left()));
}
MacroValue city() {
  return trimmed(user_record.city);
}
MacroValue data_phone() {
  return trimmed(user_record.business_phone);
}
MacroValue bytes_today() {
  return grouped(kbytes_text(user_record.bytes_today));
}
MacroValue bytes_downloaded() {
  return grouped(kbytes_text(user_record.total_downloaded));
}
// Counts are unsigned in USERS, so they are shown unsigned.
MacroValue files_downloaded() {
  return grouped(word_text(user_record.downloads.word()));
}
MacroValue expiration_date() {
  return yymmdd_value(user_record.expiration_date);
}
MacroValue home_phone() {
  return trimmed(user_record.home_phone);
}
// No conference name is kept in this kit.
MacroValue conference_name() {
  return Text<128>();
}
MacroValue last_call_date() {
  return yymmdd_value(user_record.last_call_date);
}
MacroValue last_call_time() {
  return Text<128>(user_record.last_call_time.raw());
}
// The board file that holds the call count is never named in this kit.
MacroValue call_count() {
  return grouped(long_text(-1));
}
MacroValue times_on() {
  return grouped(word_text(user_record.calls.word()));
}
MacroValue security() {
  return grouped(int_text(call_info.effective_security));
}
MacroValue system_date() {
  return Text<128>(date_text());
}
MacroValue system_time() {
  return Text<128>(time_text());
}
MacroValue time_limit() {
  return grouped(int_text(pcboard_sys.block.minutes_allowed.int16()));
}
MacroValue time_used() {
  return grouped(int_text(minutes_used()));
}
MacroValue bytes_uploaded() {
  return grouped(kbytes_text(user_record.total_uploaded));
}
MacroValue files_uploaded() {
  return grouped(word_text(user_record.uploads.word()));
}
// No message base is kept in this kit.
MacroValue last_message_number() {
  return grouped(long_text(0));
}
MacroValue message_count() {
  return Text<128>("0");
}
MacroValue yes() {
  return Text<128>("YES");
}
MacroValue no() {
  return Text<128>("NO");
}
MacroValue event_time() {
  return Text<128>(board_config.event_time);
}
MacroValue red() {
  return Text<128>(colour_red());
}
MacroValue green() {
  return Text<128>(colour_green());
}
MacroValue yellow() {
  return Text<128>(colour_yellow());
}
MacroValue blue() {
  return Text<128>(colour_blue());
}
MacroValue magenta() {
  return Text<128>(colour_magenta());
}
MacroValue cyan() {
  return Text<128>(colour_cyan());
}
MacroValue white() {
  return Text<128>(colour_white());
}
MacroValue gray() {
  return Text<128>(colour_gray());
}
MacroValue default_colour() {
  return Text<128>(colour_of_number(0));
}

// Actions: they act while the text is expanded, before any of it is sent.
MacroValue clear_screen_token() {
  output_state.line_counter = 1;
  return Text<128>("\x1b[2J\f");
}
MacroValue clear_to_eol_token() {
  return Text<128>("\x1b[K");
}
MacroValue non_stop() {
  output_state.line_counter = kLineCounterNonStop;
  return Text<128>();
}
MacroValue more_at_next_check() {
  force_more();
  return Text<128>();
}
MacroValue wait_for_enter() {
  press_enter();
  return Text<128>();
}
MacroValue start_directory() {
  return call_info.start_directory;
}
MacroValue bell() {
  beep();
  return Text<128>();
}

// In caller-written text, for the tokens that must not show there what they show elsewhere:
// the host's paths, the slots, and the actions that clear, move, beep, pause or page.
MacroValue shown_as_nothing() {
  return Text<128>();
}

// ---------------------------------------------------------------------------------------
// Tokens that rewrite the buffer themselves.

constexpr std::string_view kIfMember = "$IFMEMBER-";

// $IFMEMBER-n followed by one terminating character: "YES" or "NO " for a conference the
// board has. Each test reads its own number; a number beyond the highest conference leaves
// that test as it was written.
void rewrite_membership_tests(Text<255>& buffer) {
  constexpr std::int32_t kNumberCap = 1000000;  // any longer number is beyond every conference
  std::size_t from = 0;
  for (int replaced = 0; replaced < 10; ++replaced) {
    std::size_t at = buffer.view().find(kIfMember, from);
    if (at == std::string_view::npos) return;
    std::size_t end = at + kIfMember.size();
    std::int32_t n = 0;
    while (end < buffer.size() && buffer[end] >= '0' && buffer[end] <= '9') {
      if (n < kNumberCap) n = n * 10 + (buffer[end] - '0');
      ++end;
    }
    if (end < buffer.size()) ++end;  // the terminator
    if (n > call_info.highest_conference_number) {
      from = end;
      continue;
    }
    buffer.erase(at, end - at);
    buffer.insert(at, caller_in_conference(n) ? "YES" : "NO ");
    from = at + 3;
  }
}

// "@X" followed by a background and a foreground digit: the PC attribute as a colour. Each
// pass handles the first code left and every copy of it.
void rewrite_attribute_codes(Text<255>& buffer) {
  // Each pass removes at least one '@' and the colours hold none, so 255 passes always do.
  for (int pass = 0; pass < 255; ++pass) {
    std::size_t at = buffer.find("@X");
    if (at == 0) return;
    Text<4> code(buffer.view().substr(at - 1, 4));
    Text<30> colour;
    // A code cut short by the end of the text is invalid: it goes without a colour.
    if (code.full()) colour = attribute_colour(code);
    replace_text(buffer, code, colour);
  }
}

// "$DISP-" is recognised but left in the text.
void keep_display_request(Text<255>&) {}

// ---------------------------------------------------------------------------------------
// The token table. The numbers fix the scan order.

// How a token's value is put in. Scanned values may hold tokens of their own (a colour in the
// sysop's name), which the restarts expand. Verbatim values are put in last, in one pass that
// never looks at them again: the slots (file names, words the caller typed) and the fields
// the caller chose (names, city, phones), which also lose their control bytes, so that neither
// a token nor a sequence inside them acts on anyone's screen.
enum class Fill : std::uint8_t { scanned, verbatim, caller_field };

struct MacroToken {
  std::string_view text;
  MacroValue (*value)();                   // up to 10 occurrences replaced by the value
  void (*rewrite)(Text<255>& buffer);      // or the token rewrites the buffer itself
  MacroValue (*caller_value)() = nullptr;  // the value in caller-written text, if another
  Fill fill = Fill::scanned;
};

constexpr std::array<MacroToken, 71> kMacroTokens = {{
    {"$DISP-", nullptr, keep_display_request},  // 0
    {"$2$", slot2, nullptr, shown_as_nothing, Fill::verbatim},
    {"$3$", slot3, nullptr, shown_as_nothing, Fill::verbatim},
    {"$4$", slot4, nullptr, shown_as_nothing, Fill::verbatim},
    {"$5W$", slot5, nullptr},
    {"$6W$", slot6, nullptr},  // 5
    {"$7L$", slot7, nullptr},
    {"$8S$", slot8, nullptr},
    {"$C$", connect_speed, nullptr},
    {"$B$", port_speed, nullptr},
    {"$N$", port_number, nullptr},  // 10
    {"$R$", result_file, nullptr},
    {"$@$", name_file, nullptr, shown_as_nothing},
    {"$FIRST$", first_name, nullptr, nullptr, Fill::caller_field},
    {"$SCRATCH$", scratch_name, nullptr},
    {"$MAIL$", mail_name, nullptr},  // 15
    {"$SYSOP$", sysop_name, nullptr},
    {"$NAME$", caller_name, nullptr, nullptr, Fill::caller_field},
    {"$CONF$", conference_shown, nullptr},
    {"$TIME$", time_left, nullptr},
    {"$NODE$", node_number, nullptr},  // 20
    {"$CONFNUM$", conference_number, nullptr},
    {"@BOARDNAME@", board_name, nullptr},
    {"@BYTELIMIT@", byte_limit, nullptr},
    {"@BYTESLEFT@", bytes_left, nullptr},
    {"@CITY@", city, nullptr, nullptr, Fill::caller_field},  // 25
    {"@DATAPHONE@", data_phone, nullptr, nullptr, Fill::caller_field},
    {"@DAYBYTES@", bytes_today, nullptr},
    {"@DLBYTES@", bytes_downloaded, nullptr},
    {"@DLFILES@", files_downloaded, nullptr},
    {"@EXPDATE@", expiration_date, nullptr},  // 30
    {"@FIRST@", first_name, nullptr, nullptr, Fill::caller_field},
    {"@HOMEPHONE@", home_phone, nullptr, nullptr, Fill::caller_field},
    {"@INCONF@", conference_name, nullptr},
    {"@LASTDATEON@", last_call_date, nullptr},
    {"@LASTTIMEON@", last_call_time, nullptr},  // 35
    {"@NUMCALLS@", call_count, nullptr},
    {"@NUMTIMESON@", times_on, nullptr},
    {"@SECURITY@", security, nullptr},
    {"@SYSDATE@", system_date, nullptr},
    {"@SYSTIME@", system_time, nullptr},  // 40
    {"@TIMELEFT@", time_left, nullptr},
    {"@TIMELIMIT@", time_limit, nullptr},
    {"@TIMEUSED@", time_used, nullptr},
    {"@UPBYTES@", bytes_uploaded, nullptr},
    {"@UPFILES@", files_uploaded, nullptr},  // 45
    {"@USER@", caller_name, nullptr, nullptr, Fill::caller_field},
    {"$LASTMSGNO$", last_message_number, nullptr},
    {"$MSGCOUNT$", message_count, nullptr},
    {"$YES$", yes, nullptr},
    {"$NO$", no, nullptr},  // 50
    {"@EVENT@", event_time, nullptr},
    {"$RED$", red, nullptr},
    {"$GREEN$", green, nullptr},
    {"$YELLOW$", yellow, nullptr},
    {"$BLUE$", blue, nullptr},  // 55
    {"$MAGENTA$", magenta, nullptr},
    {"$CYAN$", cyan, nullptr},
    {"$WHITE$", white, nullptr},
    {"$GRAY$", gray, nullptr},
    {"$DEFAULT$", default_colour, nullptr},  // 60
    {"@CLS@", clear_screen_token, nullptr, shown_as_nothing},
    {"$CLREOL$", clear_to_eol_token, nullptr, shown_as_nothing},
    {"$NONSTOP$", non_stop, nullptr, shown_as_nothing},
    {"@MORE@", more_at_next_check, nullptr, shown_as_nothing},
    {"@WAIT@", wait_for_enter, nullptr, shown_as_nothing},  // 65
    {kIfMember, nullptr, rewrite_membership_tests},
    {"$PLAY$", start_directory, nullptr, shown_as_nothing},
    {"@X", nullptr, rewrite_attribute_codes},
    {"@BEEP@", bell, nullptr, shown_as_nothing},
    {"@BPS@", connect_speed, nullptr},  // 70
}};

// The scan runs from token 4 to 70 and then 0 to 3; the verbatim tokens (the slots and the
// caller's fields) are left to the one pass at the end, so what they hold is never expanded.
constexpr int kScanStart = 4;
constexpr int kMaxRestarts = 20;

int token_at_step(int step) {
  return (step + kScanStart) % static_cast<int>(kMacroTokens.size());
}

MacroValue value_of(const MacroToken& token, TextSource source) {
  bool caller_value = source == TextSource::caller && token.caller_value != nullptr;
  return caller_value ? token.caller_value() : token.value();
}

void apply(const MacroToken& token, Text<255>& buffer, TextSource source) {
  if (token.rewrite != nullptr) {
    token.rewrite(buffer);
    return;
  }
  MacroValue value = value_of(token, source);
  if (value) replace_text(buffer, token.text, *value);
}

// The verbatim tokens that start at position `at` of s (0-based), or nullptr.
const MacroToken* verbatim_token_at(std::string_view s, std::size_t at) {
  for (const MacroToken& token : kMacroTokens) {
    if (token.fill != Fill::scanned && s.substr(at, token.text.size()) == token.text) {
      return &token;
    }
  }
  return nullptr;
}

// One pass from left to right: what is put in is passed over, never searched again. Each
// token is replaced up to 10 times, as the scanned ones are.
void fill_verbatim_tokens(Text<255>& s, TextSource source) {
  std::array<int, kMacroTokens.size()> replaced{};
  std::string_view text = s.view();
  Text<255> out;
  std::size_t at = 0;
  while (at < text.size() && !out.full()) {
    const MacroToken* token = nullptr;
    if (text[at] == '$' || text[at] == '@') token = verbatim_token_at(text, at);
    int& count = replaced[token != nullptr ? token - kMacroTokens.data() : 0];
    MacroValue value;
    if (token != nullptr && count < 10) value = value_of(*token, source);
    if (!value) {
      out.append(text[at]);
      ++at;
      continue;
    }
    ++count;
    Text<255> shown(value->view());
    if (token->fill == Fill::caller_field) drop_raw_controls(shown);
    out += shown;
    at += token->text.size();
  }
  s = out;
}

// A debug capture of a caller with a language set keeps "{...}" texts as written.
bool keep_as_written(const Text<255>& s) {
  return debug_capture_is_open() && pcboard_sys.block.language.bytes[0] != ' ' && s.first() == '{';
}

}  // namespace

void expand_macros(Text<255>& s, TextSource source) {
  // Two searches for one byte each run at memchr speed; find_first_of of a set is far slower.
  if (s.view().find('$') == std::string_view::npos &&
      s.view().find('@') == std::string_view::npos) {
    return;
  }
  if (keep_as_written(s)) return;

  // An action that shows text (@WAIT@'s prompt) expands that text in a buffer of its own,
  // so s can be worked on in place.
  int restarts = 1;
  int step = 0;
  while (step < static_cast<int>(kMacroTokens.size())) {
    int number = token_at_step(step);
    const MacroToken& token = kMacroTokens[number];
    // A token counts as found even when its action leaves it in the text.
    bool found = token.fill == Fill::scanned && s.find(token.text) != 0;
    if (found) apply(token, s, source);
    if (found && number > kScanStart && restarts < kMaxRestarts) {
      ++restarts;
      step = 0;
    } else {
      ++step;
    }
  }
  fill_verbatim_tokens(s, source);
}

}  // namespace lintel
