/*
 * Reads a new password and returns it upper-cased. A stream that is not a terminal gives one line;
 * a terminal is asked twice with echo off, and the two lines are compared upper-cased, so "loom42"
 * and "LOOM42" agree. Both paths go through read_line, and a refusal leaves its reason in `error`.
 */
#include "tools/board/password_entry.h"

#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace yarnloom_board {

namespace {

std::optional<std::string> read_line(std::FILE* in) {
  std::string line;
  // An int, so that EOF stays distinct from a byte of 0xFF.
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') line += static_cast<char>(c);
  // End of input refuses only when nothing came before it: a last line without a newline counts,
  // and a bare newline gives an empty string.
  if (c == EOF && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// One line typed on the terminal with echo off; the terminal's settings are put back.
std::optional<std::string> ask_hidden(std::FILE* in, const char* prompt) {
  int fd = fileno(in);
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return std::nullopt;
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  // With ECHO off, ECHONL still shows the typed newline, so the next output starts on a line of
  // its own.
  quiet.c_lflag |= ECHONL;
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  // TCSANOW, not TCSAFLUSH: a second line pasted with the first is kept for the second ask.
  if (tcsetattr(fd, TCSANOW, &quiet) != 0) return std::nullopt;
  std::optional<std::string> line = read_line(in);
  tcsetattr(fd, TCSANOW, &saved);
  return line;
}

}  // namespace

std::optional<std::string> read_new_password(std::FILE* in, std::string& error) {
  if (!isatty(fileno(in))) {
    std::optional<std::string> line = read_line(in);
    if (!line) error = "no password on standard input";
    return line ? std::optional(upper(*line)) : std::nullopt;
  }
  std::optional<std::string> first = ask_hidden(in, "New password: ");
  if (!first) {
    error = "no password typed";
    return std::nullopt;
  }
  std::optional<std::string> again = ask_hidden(in, "The same again: ");
  if (!again) {
    error = "no password typed";
    return std::nullopt;
  }
  if (upper(*first) != upper(*again)) {
    error = "the two passwords differ";
    return std::nullopt;
  }
  return upper(*first);
}

}  // namespace yarnloom_board
