// Key and line input: the key wait that supervises the call, the line editor,
// the caller's stacked answers (command line) and the standard prompts.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/files/text_file.h"
#include "kit/util/text.h"

namespace lintel {

// Key codes with a meaning of their own.
constexpr std::uint8_t kKeyRedraw = 11;      // also: the prompt must be redrawn
constexpr std::uint8_t kKeyCallEnded = 227;  // no key: the call has ended
constexpr std::uint8_t kKeyNone = 255;       // no key: a sysop function key was used

struct InputState {
  bool remote_key = false;  // the last key wait polled the modem
  TextFile key_file;        // the sysop's file of keys, one character per key
  Text<255> command_line;   // the caller's typed answers not consumed yet
  Text<255> input_word;     // the word last taken from the command line
};

extern InputState input_state;

void reset_input_state();

// Waits for one key from the type-ahead, the key file, the local keyboard or
// the modem, watching the time limit, carrier and keyboard time-out (PCBOARD.DAT's,
// board_config.keyboard_timeout).
std::uint8_t get_key();
bool key_ready();
// get_key if something arrives within ms milliseconds, else kKeyNone.
std::uint8_t get_key_timed(std::int32_t ms);
// One pass of a wait that asks the caller nothing (for a record another program holds): the
// time limit and the carrier are watched and the sysop's keys served as at a key wait, other
// keys are kept for the next prompt, and the rest of the time slice is given up. False once
// the call has ended.
bool keep_call_alive();

// A pasted text is one stream of keys; a person reads the prompt before answering it.
constexpr std::int32_t kTypeAheadQuietMs = 300;
// Throws away every key the caller has sent ahead (the type-ahead, the modem's, the local
// keyboard's, the command line) and goes on doing so while keys keep arriving less than
// quiet_ms apart, so that the rest of a paste cannot answer the prompt that follows. The
// sysop's keys are served and the time limit and the carrier watched as at a key wait.
void discard_type_ahead(std::int32_t quiet_ms = kTypeAheadQuietMs);

// The line editor. s holds preset text on entry (shown first) and the typed
// line on return; the single character 227 when the call ended.
void input_line(Text<255>& s, std::uint16_t maxlen, bool echo, bool auto_enter);
void input_text(Text<255>& s, std::uint16_t maxlen);
// A key as the line editor's filter sees it: 0 when refused.
std::uint8_t filter_key(std::uint8_t key);
// Word-wrap step of the message editor: erases the word that does not fit and
// sets pos (1-based) to where the carried-over part begins.
void wrap_erase(const Text<255>& line, std::uint16_t& pos, std::uint16_t limit);
// The screen was written over: empty the type-ahead and have the prompt redrawn.
void request_redraw();

// Reads the caller's answer into the command line (upper case). With n > 0 the
// prompt line is erased afterwards, else a newline follows. A trailing " NS" or
// ";NS" is cut off and makes the following output non-stop.
void read_command_line(std::uint16_t n);
void read_command();
// Takes the first word off s (separators: codes up to 32, ';' and ',').
Text<128> next_word(Text<255>& s);
void get_command_word();
void unget_command_word();

void show_prompt(std::string_view prompt, std::string_view hint);
void prompt_line(std::string_view prompt, std::string_view hint);
void prompt_none(std::string_view prompt);
// Number prompt with a default: Enter keeps value, 0 chooses none.
void prompt_number(std::string_view prompt, std::uint8_t& value);
// A question the sysop answers: shown on the local screen only, with "(Enter)=none? ", and
// answered from the local keyboard only. The caller's keys wait on the line, and the caller's
// pending answer (the command line, a line half typed) stays as it was. Enter takes the
// answer, Esc or the call ending gives an empty one; extended keys do nothing meanwhile.
Text<255> sysop_prompt(std::string_view prompt, std::uint16_t maxlen);
// The More and Enter prompts, whose answers are translated: kit/console/paging.h.

}  // namespace lintel
