#include "kit/console/input.h"

#include <algorithm>

#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/time_used.h"
#include "kit/console/escape_keys.h"
#include "kit/console/key_wait_duties.h"
#include "kit/console/output.h"
#include "kit/line/serial_port.h"
#include "kit/line/status_line.h"
#include "kit/line/sysop_screen.h"
#include "kit/util/dates.h"
#include "kit/util/numbers.h"
#include "kit/util/strings.h"
#include "platform/screen/text_screen.h"
#include "platform/time/clock.h"

namespace lintel {

InputState input_state;

void reset_input_state() {
  if (input_state.key_file.mode != TextMode::closed) text_close(input_state.key_file);
  input_state = InputState{};
}

namespace {

constexpr std::string_view kKeyboardTimeExpired = "Keyboard Time Expired!";

// The seconds of each waiting minute at which the status line is refreshed and,
// near the time-out, the caller warned.
bool is_status_second(std::int32_t elapsed) {
  std::int32_t s = elapsed % 60;
  return s == 2 || s == 30 || s == 55 || s == 58;
}

// The next second of the wait at which there is something to do: a status refresh (with the
// time-out's warning beep near its end) or the time-out itself. Until then the wait sleeps.
std::int32_t next_due_second(std::int32_t elapsed, std::int16_t limit) {
  std::int32_t s = elapsed + 1;
  while (!is_status_second(s) && !(limit > 0 && s >= limit)) ++s;
  return s;
}

// Seconds since start, an earlier platform_monotonic_ms() reading.
std::int32_t seconds_since(std::int64_t start) {
  return static_cast<std::int32_t>((platform_monotonic_ms() - start) / 1000);
}

// Waits for a key from the local keyboard or the modem, supervising the call. The inactivity
// is measured on the monotonic clock: a wall clock set forward (daylight saving) must not end
// the call, nor one set back keep it waiting longer.
std::uint8_t wait_for_key() {
  com_flush();
  serial_port.pause_character = kPauseNone;
  std::int64_t start = platform_monotonic_ms();
  std::int32_t last = 0;
  // A product that does not fit in 16 bits turns negative: no limit.
  std::int16_t limit = static_cast<std::int16_t>(60 * board_config.keyboard_timeout);
  for (;;) {
    run_time_limit_duty();
    run_call_ending_duty();
    if (call_state.call_ended) return kKeyCallEnded;
    if (con_key_pressed()) {
      input_state.remote_key = false;
      std::uint8_t key = con_read_key();
      if (key == 0 && output_state.sysop_keys_enabled) {
        run_sysop_key_duty();
        return kKeyNone;
      }
      return key == kKeyCallEnded ? kKeyNone : key;
    }
    if (output_state.line_counter.wants_redraw()) return kKeyRedraw;
    if (!call_state.local) {
      input_state.remote_key = true;
      if (!com_carrier()) {
        check_carrier();
        if (!com_carrier()) return kKeyCallEnded;
      }
      if (com_char_ready()) {
        std::uint8_t key = com_get_char();
        if (key != kKeyCallEnded) return key;
      }
    }
    std::int32_t elapsed = seconds_since(start);
    if (elapsed > 9999) {  // after hours of waiting the count starts again
      elapsed = 0;
      start = platform_monotonic_ms();
    }
    if (elapsed == last) {
      // Asleep until the next status second, or the next minute of the time used, when the
      // time limit may have run out or the event come nearer: whichever comes first.
      give_up_time_until(std::min(start + 1000 * std::int64_t(next_due_second(elapsed, limit)),
                                  next_minute_of_time_used_ms()));
    } else {
      if (limit > 0 && elapsed >= limit) {
        newline();
        show_and_log(kKeyboardTimeExpired, true);
        call_state.call_ended = true;
        return kKeyCallEnded;
      }
      if (is_status_second(elapsed)) {
        status_line(0);
        if (elapsed >= 55 && call_state.chat_active) start = platform_monotonic_ms();
        if (limit > 0 && limit - elapsed < 90) beep();
      }
    }
    last = elapsed;
  }
}

}  // namespace

std::uint8_t get_key() {
  char activity = call_state.activity_code;
  std::uint8_t key;
  if (!output_state.type_ahead.empty()) {
    key = output_state.type_ahead.first();
    output_state.type_ahead.erase(0, 1);
  } else {
    char from_file = 0;
    if (input_state.key_file.mode != TextMode::closed &&
        text_read_char(input_state.key_file, from_file)) {
      // 227 means the call has ended; from the file, as from the keyboard, it is no key.
      key = static_cast<std::uint8_t>(from_file);
      if (key == kKeyCallEnded) key = kKeyNone;
      input_state.remote_key = false;
    } else {
      if (input_state.key_file.mode != TextMode::closed) text_close(input_state.key_file);
      key = wait_for_key();
    }
  }
  select_activity(activity);
  return key;
}

bool key_ready() {
  if (con_key_pressed() || !output_state.type_ahead.empty()) return true;
  return !call_state.local && (com_char_ready() || !com_carrier());
}

std::uint8_t get_key_timed(std::int32_t ms) {
  const std::int64_t deadline = platform_monotonic_ms() + ms;
  for (;;) {
    if (key_ready()) return get_key();
    if (platform_monotonic_ms() > deadline) return kKeyNone;
    give_up_time_until(deadline + 1);
  }
}

bool keep_call_alive() {
  run_time_limit_duty();
  run_call_ending_duty();
  if (!call_state.call_ended) poll_local_keyboard();
  if (!call_state.call_ended && !call_state.local) check_carrier();
  if (call_state.call_ended) return false;
  give_up_time();
  return true;
}

namespace {

// Takes every key waiting now from the local keyboard and the modem, serving the sysop's
// keys; true when one of the caller's keys was thrown away.
bool drop_waiting_keys() {
  bool dropped = false;
  while (!call_state.call_ended && con_key_pressed()) {
    std::uint8_t key = con_read_key();
    if (key == 0 && output_state.sysop_keys_enabled) {
      run_sysop_key_duty();
    } else {
      dropped = true;
    }
  }
  if (call_state.local) return dropped;
  if (!com_carrier()) check_carrier();
  while (!call_state.call_ended && com_carrier() && com_char_ready()) {
    com_get_char();
    dropped = true;
  }
  return dropped;
}

}  // namespace

void discard_type_ahead(std::int32_t quiet_ms) {
  output_state.type_ahead.clear();
  input_state.command_line.clear();
  com_flush();
  serial_port.pause_character = kPauseNone;  // a pasted Ctrl-S pauses nothing
  std::int64_t quiet_until = platform_monotonic_ms() + quiet_ms;
  for (;;) {
    run_time_limit_duty();
    run_call_ending_duty();
    if (call_state.call_ended) return;
    if (drop_waiting_keys()) quiet_until = platform_monotonic_ms() + quiet_ms;
    if (call_state.call_ended || (!call_state.local && !com_carrier())) return;
    if (platform_monotonic_ms() >= quiet_until) return;
    give_up_time_until(quiet_until);
  }
}

std::uint8_t filter_key(std::uint8_t key) {
  if (board_config.accept_all_input) return key;
  bool refused = key <= 7 || (key >= 10 && key <= 12) || (key >= 14 && key <= 26) || key == 30 ||
                 (key >= 128 && key <= 168) || (key >= 224 && key <= 246) || key >= 251;
  return refused ? 0 : key;
}

namespace {

constexpr std::string_view kEraseOne = "\x08 \x08";
constexpr std::string_view kLineFull = "\x07\x18\x08 \x08";
constexpr std::string_view kRefused = "\x18\x18\x18\x08\x08\x08   \x08\x08\x08";

// One call of the line editor: what it edits and what it was asked for.
struct LineEdit {
  Text<255>& s;
  std::uint16_t maxlen;
  bool echo;
  bool auto_enter;
  std::uint8_t key = 0;
  Text<255> saved_prompt;
};

void store_key(LineEdit& e, std::uint8_t key) {
  e.key = filter_key(key);
  if (e.key == 0) return;
  if (e.s.size() >= e.maxlen) {
    send_text(kLineFull);
    return;
  }
  if (con_where_x() > 79) newline();
  e.s.push_back(e.key);
  if (!e.echo) e.key = '.';
  send_char(e.key);
  if (e.auto_enter && e.s.size() == e.maxlen) e.key = 13;
}

// The line as the caller sees it: hidden input shows a dot for each character, also when
// the line is drawn again, so a password never reaches the screen or the line copy.
Text<255> shown_line(const LineEdit& e) {
  if (e.echo) return e.s;
  Text<255> dots;
  for (std::size_t i = 0; i < e.s.size(); ++i) dots.append('.');
  return dots;
}

void redraw_prompt(LineEdit& e) {
  output_state.type_ahead.clear();
  send_char(13);
  send_text(e.saved_prompt);
  output_state.line_counter = 1;
}

void erase_typed_line(LineEdit& e) {
  while (!e.s.empty()) {
    e.s.pop_back();
    send_text(kEraseOne);
  }
}

// An Esc typed at the line: a terminal's key sequence is dropped whole, since the line has no
// cursor keys; the Esc key on its own erases the line or, in a message line where the board
// lets Esc through, is stored. Returns the key that follows, to be handled as typed on its own.
std::uint8_t escape_at_line(LineEdit& e) {
  EscapeRead after = read_after_escape();
  if (after.kind == AfterEscape::sequence) return after.key;
  if (!(board_config.esc_in_line_input && e.auto_enter)) {
    erase_typed_line(e);
    return after.key;
  }
  store_key(e, kEscKey);
  if (e.key != 13 || after.key == kKeyCallEnded) return after.key;
  // The Esc filled the line: the key after it, if any, begins the next one.
  if (after.key != kKeyNone) {
    output_state.type_ahead.insert(0,
                                   std::string_view(reinterpret_cast<const char*>(&after.key), 1));
  }
  return 13;
}

// Blanks up to the next tab stop (every 4 columns) or the end of the line.
void tab_to_stop(LineEdit& e) {
  do {
    std::size_t before = e.s.size();
    store_key(e, ' ');
    if (e.s.size() == before) break;  // a preset text already past maxlen
  } while (e.s.size() < e.maxlen && e.s.size() % 4 != 0);
}

}  // namespace

void input_line(Text<255>& s, std::uint16_t maxlen, bool echo, bool auto_enter) {
  // A text holds 255 characters; a longer maxlen would echo what cannot be kept.
  std::uint16_t limit = maxlen > 255 ? 255 : maxlen;
  LineEdit e{s, limit, echo, auto_enter, 0, output_state.current_line};
  sysop_screen.local_position = false;
  if (output_state.line_counter.redraws_at_once()) redraw_prompt(e);
  output_state.line_counter = 1;
  colour_default();
  send_text(shown_line(e));
  run_chat_request_duty();
  do {
    run_disconnect_warning_duty();
    if (output_state.line_counter.wants_redraw()) {
      redraw_prompt(e);
      colour_default();
      send_text(shown_line(e));
    }
    e.key = get_key();
    colour_default();
    while (e.key == kEscKey) e.key = escape_at_line(e);
    switch (e.key) {
      case 13:
      case 10:
      case kKeyNone:
        break;
      case 9:
        tab_to_stop(e);
        break;
      case 8:
      case 127:
        if (!s.empty()) {
          s.pop_back();
          send_text(kEraseOne);
        }
        break;
      case 11:
        com_cancel_output();  // the next pass shows "^K" and redraws
        break;
      case kKeyCallEnded:
        check_carrier();
        s = "\xE3";
        return;
      default:
        if (e.key >= 32) {
          store_key(e, e.key);
        } else {
          send_text(kRefused);
        }
        break;
    }
  } while (e.key != 13 && !call_state.call_ended);
  output_state.current_line = e.saved_prompt + shown_line(e);
  sysop_screen.local_position = false;
}

void input_text(Text<255>& s, std::uint16_t maxlen) {
  s.clear();
  input_line(s, maxlen, true, false);
}

void wrap_erase(const Text<255>& line, std::uint16_t& pos, std::uint16_t limit) {
  std::uint16_t length = static_cast<std::uint16_t>(line.size());
  if (length <= limit || line.at(length) == ' ') {
    pos = static_cast<std::uint16_t>(length + 1);
  } else {
    pos = length;
    while (pos > 2 && (line.at(pos) != ' ' || pos > limit)) {
      --pos;
      send_text(kEraseOne);
    }
  }
  newline();
}

void request_redraw() {
  output_state.type_ahead.clear();
  output_state.line_counter = kLineCounterRedraw;
}

void read_command_line(std::uint16_t n) {
  input_state.command_line.clear();
  input_text(input_state.command_line, 255);
  upper_case(input_state.command_line);
  if (n > 0) {
    clear_line(static_cast<std::uint16_t>(input_state.command_line.size()));
  } else {
    newline();
  }
  // A trailing " NS" or ";NS" asks for the following output without More prompts.
  std::size_t p = input_state.command_line.find(" NS");
  if (p == 0) p = input_state.command_line.find(";NS");
  if (p > 0 && p == input_state.command_line.size() - 2) {
    input_state.command_line.truncate(p - 1);
    output_state.line_counter = kLineCounterNonStop;
  }
}

void read_command() {
  read_command_line(0);
}

Text<128> next_word(Text<255>& s) {
  trim_leading(s);
  trim_trailing(s);
  std::size_t i = 1;
  while (i <= s.size() && s.at(i) > 32 && s.at(i) != ';' && s.at(i) != ',') ++i;
  Text<128> word(s.view().substr(0, i - 1));
  s.erase(0, i);
  return word;
}

void get_command_word() {
  if (output_state.line_counter.stopped()) {
    output_state.line_counter = 1;
  }
  input_state.input_word = next_word(input_state.command_line);
}

void unget_command_word() {
  if (!input_state.input_word.empty()) {
    input_state.command_line = input_state.input_word + " " + input_state.command_line;
  }
  trim_trailing(input_state.command_line);
}

void show_prompt(std::string_view prompt, std::string_view hint) {
  Text<255> line("$YELLOW$");
  line += Text<80>(prompt);
  line += " $GREEN$";
  line += Text<80>(hint);
  display(line);
}

void prompt_line(std::string_view prompt, std::string_view hint) {
  show_prompt(prompt, hint);
  read_command();
}

void prompt_none(std::string_view prompt) {
  prompt_line(prompt, "(Enter)=none? ");
}

void prompt_number(std::string_view prompt, std::uint8_t& value) {
  if (input_state.command_line.empty()) {
    Text<80> hint("(Enter)=none? ");
    if (value != 0) hint = "(0)=none, (Enter)='" + int_text(value) + "'? ";
    prompt_line(prompt, hint);
  }
  get_command_word();
  std::uint8_t first = input_state.input_word.first();
  if (first >= '0' && first <= '9') {
    value = static_cast<std::uint8_t>(digits_word(input_state.input_word));
  }
}

namespace {

constexpr std::uint8_t kLocalYellow = 0x0E;
constexpr std::uint8_t kLocalGreen = 0x0A;

// Waits for a key of the local keyboard while the time limit and the carrier are watched.
// False once the call has ended or no local key can come.
bool wait_for_local_key() {
  for (;;) {
    run_time_limit_duty();
    run_call_ending_duty();
    if (call_state.call_ended) return false;
    if (con_key_pressed()) return true;
    if (platform_screen_headless()) return false;
    if (!call_state.local && !com_carrier()) {
      check_carrier();
      if (!com_carrier()) return false;
    }
    give_up_time();
  }
}

}  // namespace

Text<255> sysop_prompt(std::string_view prompt, std::uint16_t maxlen) {
  std::uint8_t attr = con_text_attr();
  con_write("\r\n");
  con_set_text_attr(kLocalYellow);
  con_write(prompt);
  con_write(" ");
  con_set_text_attr(kLocalGreen);
  con_write("(Enter)=none? ");
  con_set_text_attr(attr);
  Text<255> answer;
  for (;;) {
    if (!wait_for_local_key()) {
      answer.clear();
      break;
    }
    std::uint8_t key = con_read_key();
    if (key == 13) break;
    if (key == 27) {
      answer.clear();
      break;
    }
    if (key == 0) {
      con_read_key();  // the scan code: no sysop function inside the sysop's own question
    } else if (key == 8 || key == 127) {
      if (!answer.empty()) {
        answer.pop_back();
        con_write(kEraseOne);
      }
    } else if (key >= 32 && key != kKeyCallEnded && key != kKeyNone && answer.size() < maxlen) {
      answer.push_back(key);
      con_write(std::string_view(reinterpret_cast<const char*>(&key), 1));
    }
  }
  con_write("\r\n");
  return answer;
}

}  // namespace lintel
