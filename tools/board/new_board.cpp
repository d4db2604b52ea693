/*
 * Creates a new board directory holding only the sysop as a caller. new_board first checks the
 * directory, then asks for the password, and only then makes the directory and writes what
 * new_board_files built in memory, so a refused path or password leaves the disk untouched. Both
 * the password check and the USERS record go through sysop_of, so what is checked is what gets
 * written.
 */
#include "tools/board/new_board.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "tools/board/board_users.h"
#include "tools/board/help_files.h"
#include "tools/board/node_files.h"
#include "tools/board/sample_board.h"

namespace yarnloom_board {

namespace {

// Changes only ASCII letters, whatever the locale; other bytes pass through, so the length stays
// the same.
std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

NewUser sysop_of(const std::string& password) {
  NewUser sysop;
  sysop.name = "SYSOP";              // PCBOARD.DAT line 2
  sysop.level = 110;                 // the story door's sysop level: may delete stories
  sysop.password = upper(password);  // PCBoard compares passwords in upper case
  return sysop;
}

// One line from the terminal with echo off, or from standard input as it comes.
std::optional<std::string> read_secret_line(const char* prompt) {
  // Prompt, echo change and closing newline happen only on a terminal; piped input is read without
  // any of them.
  bool terminal = isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH drops input typed but not yet read, so keys pressed before the prompt do not end
    // up in the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    // Comes before the check of the read's result, so echo is back on even when input ended
    // without a line.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The Enter key was not echoed either, so the cursor is still on the prompt's line.
    std::fputs("\n", stderr);
  }
  // Only end of input with no characters, or a read error, gives nothing. An empty line comes back
  // as "", and a last line without a newline still counts.
  if (!got) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The password, or nothing after a message on stderr.
std::optional<std::string> ask_password() {
  std::optional<std::string> first = read_secret_line("Sysop password: ");
  if (!first) {
    std::fprintf(stderr, "no password given; nothing was written\n");
    return std::nullopt;
  }
  // Piped input supplies the password once, so there is no second line to compare.
  if (isatty(STDIN_FILENO) == 0) return first;
  std::optional<std::string> again = read_secret_line("Again: ");
  // Optionals are compared, so end of input at the second prompt also counts as a difference.
  if (again != first) {
    std::fprintf(stderr, "the two passwords differ; nothing was written\n");
    return std::nullopt;
  }
  return first;
}

}  // namespace

std::string sysop_password_problem(const std::string& password) {
  if (password.empty()) return "the sysop needs a password";
  return new_user_problem(sysop_of(password), {});
}

std::vector<NewBoardFile> new_board_files(const std::filesystem::path& dir,
                                          const std::string& sysop_password) {
  std::vector<NewBoardFile> files;
  std::vector<std::string> dat = sample_pcboard_dat(dir);
  // Relies on the sample having at least 94 lines, as indexing does not grow the vector.
  dat[93] = "Yarnloom Board";  // line 94, the board's name
  files.push_back({std::string(kPcboardDatName), crlf_lines(dat)});
  UserRecord sysop = new_user_record(sysop_of(sysop_password), 1);
  // The record is stored as its raw bytes. Passing the size keeps zero bytes inside it, where a
  // plain C string would stop at the first.
  files.push_back(
      {std::string(kUsersName), std::string(reinterpret_cast<const char*>(&sysop), sizeof sysop)});
  files.push_back({std::string(kDoorConfigName), sample_door_config()});
  files.push_back({"FSEC", sample_file_security()});
  files.push_back({std::string(kStoryListName), ""});
  for (const HelpFile& h : sample_help_files()) files.push_back({h.name, crlf_lines(h.lines)});
  return files;
}

int new_board(const std::filesystem::path& dir) {
  // Made absolute because this path is also written into the board's configuration; "." and ".."
  // are folded by text alone, without looking at symbolic links.
  std::filesystem::path absolute = std::filesystem::absolute(dir).lexically_normal();
  std::error_code error;
  // With an error code, a failed query gives false instead of throwing, so a path that cannot be
  // examined passes on to create_directories, which reports its own error.
  if (std::filesystem::exists(absolute, error) && !std::filesystem::is_directory(absolute, error)) {
    std::fprintf(stderr, "%s is a file, not a directory\n", absolute.c_str());
    return 2;
  }
  if (std::filesystem::exists(absolute, error) && !std::filesystem::is_empty(absolute, error)) {
    std::fprintf(stderr, "%s is not empty; a new board goes into an empty directory\n",
                 absolute.c_str());
    return 1;
  }
  if (absolute.string().find(' ') != std::string::npos) {
    std::fprintf(stderr, "%s holds a blank; the door's parameters are split at blanks\n",
                 absolute.c_str());
    return 1;
  }
  // The limit is 50 minus the 12 characters of "/PCBOARD.SYS", so 38 characters pass and 39 are
  // refused.
  if (absolute.string().size() > kLongestSystemDirectory) {
    std::fprintf(stderr,
                 "%s is longer than %zu characters; the door cannot open PCBOARD.SYS in it "
                 "(use a shorter directory, or a drive letter: see the sysop guide)\n",
                 absolute.c_str(), kLongestSystemDirectory);
    return 1;
  }
  std::optional<std::string> password = ask_password();
  if (!password) return 1;
  if (std::string problem = sysop_password_problem(*password); !problem.empty()) {
    std::fprintf(stderr, "%s; nothing was written\n", problem.c_str());
    return 1;
  }
  // A directory that already exists is no error here; missing parents are made as well.
  std::filesystem::create_directories(absolute, error);
  if (error) {
    std::fprintf(stderr, "cannot make %s: %s\n", absolute.c_str(), error.message().c_str());
    return 1;
  }
  for (const NewBoardFile& f : new_board_files(absolute, *password)) {
    bool secret = f.name == kUsersName;  // the callers' passwords
    if (!write_bytes(absolute / f.name, f.bytes,
                     secret ? FileAccess::kOwnerOnly : FileAccess::kShared)) {
      std::fprintf(stderr, "cannot write %s\n", (absolute / f.name).c_str());
      return 1;
    }
  }
  std::printf(
      "new board in %s: SYSOP (level 110) is its only caller; add callers with "
      "\"yarnloom-board user add\"\n",
      absolute.c_str());
  return 0;
}

}  // namespace yarnloom_board
