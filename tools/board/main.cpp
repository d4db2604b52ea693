// yarnloom-board: a stand-in for PCBoard that makes a sample board, runs calls against it
// and shows its files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/board/bbs_connection.h"
#include "tools/board/board_call.h"
#include "tools/board/board_check.h"
#include "tools/board/board_show.h"
#include "tools/board/board_users.h"
#include "tools/board/drop_call.h"
#include "tools/board/lock_check.h"
#include "tools/board/new_board.h"
#include "tools/board/password_entry.h"
#include "tools/board/sample_board.h"
#include "tools/board/serve.h"
#include "tools/board/spy.h"
#include "tools/board/story_export.h"

namespace yarnloom_board {

namespace {

// The text stands apart from the parsers below, and nothing ties the two together: a range or
// default changed in a command has to be changed here by hand as well. The 128 to 1144 of
// --sys-size, for example, is written here and again in call_command.
constexpr const char* kUsage =
    "usage:\n"
    "  yarnloom-board new DIR\n"
    "      writes an empty board of your own into DIR (empty or missing): PCBOARD.DAT, USERS\n"
    "      with SYSOP alone (the password is asked for, or read from standard input), the door\n"
    "      configuration, the kit's help files and an empty story list\n"
    "  yarnloom-board check DIR [--as USER] [--door-dir DIR]\n"
    "      says, one line each, what will go wrong when the door runs on the board in DIR for\n"
    "      USER (default: you): file rights, path lengths and blanks, the door configuration;\n"
    "      exits with 0 when nothing is found, 1 when something is\n"
    "  yarnloom-board init DIR [--refresh]\n"
    "      writes a sample board into DIR, which must hold no board files; --refresh writes\n"
    "      the kit's help files again (keeping edited ones, with the kit's text in NAME.NEW)\n"
    "      and only what is missing, keeping the board's own\n"
    "  yarnloom-board help-files DIR\n"
    "      writes the kit's help files (LTL...) into DIR, replacing those there\n"
    "  yarnloom-board call DIR USER [options]\n"
    "      writes PCBOARD.SYS for USER (a name or a record number) and runs the door in DIR\n"
    "      --speed N | --local      connect speed (default 38400) or a caller at the board's\n"
    "                               keyboard (connect speed Local; not the LOCAL mode)\n"
    "      --graphics Y|N|7         ANSI, none, or seven-bit (default Y)\n"
    "      --minutes N              minutes allowed for the call (default 60)\n"
    "      --logon HH:MM            time of logon (default now)\n"
    "      --language EXT           language extension, for example .FR\n"
    "      --mode WORDS             the door's last parameters (for example N, R, G, -G;\n"
    "                               LOCAL or \"-G LOCAL\" for the sysop's LOCAL mode)\n"
    "      --door PATH              the door program (default: YARNLOOM_BIN, or next to this)\n"
    "      --connect SOCKET         connects to the Unix socket SOCKET and gives it to the door\n"
    "                               as COM1's line (LTL_COM1=fd:N)\n"
    "      --line-options OPTS      appended to that line's setting, e.g. ,telnet or ,utf8\n"
    "      --door-dir DIR           the door's current directory, where YARNLOOM.CFG, its story\n"
    "                               list and the help files are (default: the board directory)\n"
    "      --record-field VALUE     PCBOARD.SYS record number: a number or two characters\n"
    "      --sys-size N             PCBOARD.SYS length, 128 to 1144 (default 144)\n"
    "      --no-run                 write PCBOARD.SYS only\n"
    "  yarnloom-board serve DIR [--port P] [--nodes N] [options]\n"
    "      serves telnet callers on 127.0.0.1 port P (default 2323; 0 for any free port),\n"
    "      one door per node for up to N callers at once (default 1)\n"
    "      --bind ADDR              listen on this IPv4 or IPv6 address instead: a LAN\n"
    "                               address, 0.0.0.0 or :: for every interface\n"
    "      --ssh PORT               also serves SSH callers on PORT (same address; 0: any free\n"
    "                               port), with the host key DIR/ssh_host_ed25519_key, made\n"
    "                               on first use; the caller's SSH name and password log on\n"
    "      --door PATH, --mode WORDS  as for call\n"
    "      --logon-seconds N        a caller not logged on by then is hung up (default 120)\n"
    "      --utf8                   callers' terminals take UTF-8, not CP437 (LTL_COM1 ,utf8)\n"
    "      --first-node N           this machine's nodes are N to N+nodes-1 (default 1)\n"
    "      --http PORT              also serves a web page with a terminal on PORT (same\n"
    "                               address): callers in a browser, bridged to the nodes\n"
    "  yarnloom-board nodes DIR\n"
    "      lists the nodes of the serve running for DIR and who is on each\n"
    "  yarnloom-board spy DIR N\n"
    "      attaches this terminal to node N's console (the door's screen, the sysop's keys);\n"
    "      Ctrl-] detaches and the call goes on\n"
    "  yarnloom-board dropfile DIR FILE [options]\n"
    "      runs the door for a Linux BBS from its DOOR32.SYS, DOOR.SYS or DORINFOn.DEF FILE:\n"
    "      the caller's USERS record in DIR (added on the first call), DIR/NODEn/PCBOARD.DAT\n"
    "      and PCBOARD.SYS, then the door on the drop file's line\n"
    "      --alias                  the caller's handle, not the real name, is their name\n"
    "      --line SETTING           the line instead of the drop file's (as LTL_COM1)\n"
    "      --connect HOST:PORT      the line is a TCP connection to the BBS at HOST:PORT\n"
    "      --line-options OPTS      appended to that connection's setting, e.g. ,telnet\n"
    "      --sysop-level N          callers at level N or above are the door's sysops (110);\n"
    "                               0 keeps the BBS's levels (default 255; DOOR.SYS 0)\n"
    "      --node N                 the node instead of the drop file's\n"
    "      --first-node N           the BBS's node 1 is the door's node N (default 1)\n"
    "      --door PATH, --mode WORDS  as for call; --no-run writes the files only\n"
    "  yarnloom-board check-locks DIR [--listen PORT | --peer HOST:PORT]\n"
    "      takes the door's record locks from two processes on a scratch file in DIR and says\n"
    "      whether they hold there: exit 0 held, 1 not held, 2 could not check; between two\n"
    "      machines that share DIR, one runs --listen PORT (0: any free port) and the other\n"
    "      --peer HOST:PORT\n"
    "  yarnloom-board export DIR OUT [--door-dir DIR]\n"
    "      writes the active stories as static HTML into OUT: index.html and story-N.html;\n"
    "      run again, it rewrites only the pages whose story changed\n"
    "  yarnloom-board show DIR [--record N | --user NAME]\n"
    "      prints PCBOARD.SYS and a USERS record field by field\n"
    "  yarnloom-board user list DIR\n"
    "      lists the callers in USERS\n"
    "  yarnloom-board user add DIR NAME [options]\n"
    "      adds a caller to USERS\n"
    "      --level N                security level, 0 to 255 (default 10)\n"
    "      --city TEXT              city, up to 24 characters\n"
    "      --password TEXT          password, up to 12 characters (shows in ps and the\n"
    "                               shell's history: prefer user passwd afterwards)\n"
    "      --business-phone TEXT    business or data phone, up to 13 characters\n"
    "      --home-phone TEXT        home or voice phone, up to 13 characters\n"
    "      --expert                 an expert caller (shorter menus)\n"
    "      --page-length N          lines per screen, 0 to 255 (default 23)\n"
    "      --expires YYMMDD         the date access expires (default never)\n"
    "      --expired-level N        the security level after it (default: unchanged)\n"
    "  yarnloom-board user passwd DIR NAME\n"
    "      gives the caller a new password, typed twice without echo (or one line of stdin\n"
    "      when it is not a terminal); never on the command line\n"
    "  yarnloom-board user set DIR NAME [--level N] [--city TEXT] [--expires YYMMDD]\n"
    "                          [--expired-level N] [--page-length N]\n"
    "      changes those fields of the caller's record\n"
    "  yarnloom-board user remove DIR NAME\n"
    "      locks the caller out (level 0, no password); the record stays where it is\n";

// Gives 2 so that a command can end with "return usage();" and a script can tell a mistyped
// command line from one that was understood but refused, which gives 1 in passwd_command. The text
// goes to standard error, apart from a command's own output.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Takes a decimal number that fills the whole string and lies in low to high, both included. out
// is written only on success. "80x" fails because strtol stops at the x; a number too long for a
// long comes back as the largest or smallest long, which lies outside the ranges used in this
// program.
bool parse_number(const std::string& s, long low, long high, long& out) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // The empty string needs its own test: strtol gives 0 for it with end at the terminator, so it
  // would otherwise pass as a 0 wherever 0 is in range.
  if (s.empty() || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

// Turns a time of day into minutes after midnight: "23:59" gives 23 * 60 + 59 = 1439, and "24:00"
// is refused. minutes is left alone on failure.
bool parse_hh_mm(const std::string& s, std::uint16_t& minutes) {
  long h = 0, m = 0;
  // The length is fixed, so half past nine is "09:30" and not "9:30"; it also keeps the two substr
  // calls below within the string.
  if (s.size() != 5 || s[2] != ':') return false;
  if (!parse_number(s.substr(0, 2), 0, 23, h) || !parse_number(s.substr(3, 2), 0, 59, m)) {
    return false;
  }
  minutes = static_cast<std::uint16_t>(h * 60 + m);
  return true;
}

// The value after option i, into out, and i moved past it; false when none follows.
bool take_value(const std::vector<std::string>& args, std::size_t& i, std::string& out) {
  if (i + 1 >= args.size()) return false;
  // i moves even if the caller then finds the value out of range. That does no harm, as the
  // callers end with the usage text in that case and never read on from the new place.
  out = args[++i];
  return true;
}

// args holds DIR, USER and then the options. Each branch below tests the name, the value and its
// range in one condition, so a known option with a missing or bad value matches no branch and ends
// in the last else: "--speed 0" is reported as "bad option: --speed". The call is run only after
// the whole line has been read.
int call_command(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  CallOptions options;
  for (std::size_t i = 2; i < args.size(); ++i) {
    // Bound to the element, not to the index: take_value moves i on to the value, and the message
    // at the end must still name the option.
    const std::string& a = args[i];
    std::string v;
    long n = 0;
    if (a == "--local") {
      // Writes the same field as --speed, so when both are given the later one on the line counts.
      options.speed = "Local";
    } else if (a == "--no-run") {
      options.run = false;
    } else if (a == "--speed" && take_value(args, i, v) && parse_number(v, 1, 99999, n)) {
      // The number is parsed for its range only; the text is kept as typed, since this field also
      // has to hold the word Local.
      options.speed = v;
    } else if (a == "--graphics" && take_value(args, i, v) && (v == "Y" || v == "N" || v == "7")) {
      options.graphics = v[0];
    } else if (a == "--minutes" && take_value(args, i, v) && parse_number(v, -32768, 32767, n)) {
      // The limits are those of a 16-bit signed integer, so the cast loses nothing. Negative
      // minutes are accepted.
      options.minutes = static_cast<std::int16_t>(n);
    } else if (a == "--logon" && take_value(args, i, v)) {
      // Parsed into a local first, so options.logon_minutes is set only from a good time and
      // otherwise keeps its default.
      std::uint16_t minutes = 0;
      if (!parse_hh_mm(v, minutes)) return usage();
      options.logon_minutes = minutes;
    } else if (a == "--language" && take_value(args, i, v)) {
      options.language = v;
    } else if (a == "--mode" && take_value(args, i, v)) {
      options.mode = v;
    } else if (a == "--connect" && take_value(args, i, v)) {
      options.connect = v;
    } else if (a == "--line-options" && take_value(args, i, v)) {
      options.line_options = v;
    } else if (a == "--door" && take_value(args, i, v)) {
      options.door = v;
    } else if (a == "--door-dir" && take_value(args, i, v)) {
      // Made absolute against the directory this program was started in, so the path names the
      // same place wherever it is used later. lexically_normal folds the dots by text alone:
      // "../door" given in /bbs/main becomes /bbs/door, without a look at the disk or at symbolic
      // links.
      options.door_dir = std::filesystem::absolute(v).lexically_normal();
    } else if (a == "--record-field" && take_value(args, i, v) && record_field_bytes(v)) {
      // record_field_bytes serves here as a test only; the text itself is what goes into the
      // options.
      options.record_field = v;
    } else if (a == "--sys-size" && take_value(args, i, v) && parse_number(v, 128, 1144, n)) {
      options.sys_size = static_cast<std::size_t>(n);
    } else {
      std::fprintf(stderr, "bad option: %s\n", a.c_str());
      return usage();
    }
  }
  return run_call(args[0], args[1], options);
}

// Only DIR is required. The options without a value are dealt with first in the loop, then one
// value is taken for whichever option is left, and serve_board is entered once all of them have
// been read.
int serve_command(const std::vector<std::string>& args) {
  if (args.empty()) return usage();
  ServeOptions options;
  options.port = 2323;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Has to come before take_value below, which takes the next argument whatever the option is
    // called: in "--utf8 --port 4000" it would swallow "--port" as the value of --utf8.
    if (a == "--utf8") {
      options.utf8 = true;
      continue;
    }
    if (a == "--http-echo") {  // measurements only: the page's websocket echoes
      options.http_echo = true;
      continue;
    }
    std::string v;
    long n = 0;
    // When the option is the last argument, taken is false; each branch below asks for it, so the
    // option is then reported as bad.
    bool taken = take_value(args, i, v);
    if (a == "--port" && taken && parse_number(v, 0, 65535, n)) {
      options.port = static_cast<int>(n);
    } else if (a == "--bind" && taken) {
      options.bind = v;
    } else if (a == "--http" && taken && parse_number(v, 0, 65535, n)) {
      options.http_port = static_cast<int>(n);
    } else if (a == "--ssh" && taken && parse_number(v, 0, 65535, n)) {
      options.ssh_port = static_cast<int>(n);
    } else if (a == "--nodes" && taken && parse_number(v, 1, 999, n)) {
      options.nodes = static_cast<int>(n);
    } else if (a == "--first-node" && taken && parse_number(v, 1, 9999, n)) {
      // Works together with --nodes: "--nodes 4 --first-node 5" stands for nodes 5 to 8. The two
      // are checked one by one here, not as a sum.
      options.first_node = static_cast<int>(n);
    } else if (a == "--logon-seconds" && taken && parse_number(v, 1, 86400, n)) {
      options.logon_seconds = static_cast<int>(n);
    } else if (a == "--door" && taken) {
      options.door = v;
    } else if (a == "--door-dir" && taken) {
      options.door_dir = std::filesystem::absolute(v).lexically_normal();
    } else if (a == "--mode" && taken) {
      options.mode = v;
    } else {
      std::fprintf(stderr, "bad option: %s\n", a.c_str());
      return usage();
    }
  }
  return serve_board(args[0], options);
}

// args holds DIR, the drop file and then the options, read as in call_command. Options that depend
// on each other are compared after the loop, when the whole line is known.
int dropfile_command(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  DropCallOptions options;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    long n = 0;
    if (a == "--alias") {
      options.use_alias = true;
    } else if (a == "--no-run") {
      options.run = false;
    } else if (a == "--line" && take_value(args, i, v)) {
      options.line = v;
    } else if (a == "--connect" && take_value(args, i, v) && parse_host_port(v)) {
      // parse_host_port only decides whether the text is acceptable; options.connect keeps it as
      // typed.
      options.connect = v;
    } else if (a == "--line-options" && take_value(args, i, v)) {
      options.line_options = v;
    } else if (a == "--sysop-level" && take_value(args, i, v) && parse_number(v, 0, 255, n)) {
      options.sysop_level = static_cast<int>(n);
    } else if (a == "--node" && take_value(args, i, v) && parse_number(v, 1, 9999, n)) {
      options.node = static_cast<int>(n);
    } else if (a == "--first-node" && take_value(args, i, v) && parse_number(v, 1, 9999, n)) {
      options.first_node = static_cast<int>(n);
    } else if (a == "--door" && take_value(args, i, v)) {
      options.door = v;
    } else if (a == "--mode" && take_value(args, i, v)) {
      options.mode = v;
    } else {
      std::fprintf(stderr, "bad option: %s\n", a.c_str());
      return usage();
    }
  }
  // Tested on the finished options rather than inside the loop, so the order in which the two were
  // given makes no difference.
  if (!options.connect.empty() && !options.line.empty()) {
    std::fputs("--connect and --line both name the line: give one\n", stderr);
    return usage();
  }
  // These options are appended to the setting of the connection that --connect makes. With --line
  // or the drop file's own line there is no such setting to append to, so they are refused instead
  // of being dropped without a word.
  if (!options.line_options.empty() && options.connect.empty()) {
    std::fputs("--line-options goes with --connect\n", stderr);
    return usage();
  }
  return run_drop_file_call(args[0], args[1], options);
}

// Looks ahead at args[i + 1] itself instead of calling take_value, and a wrong option gives the
// usage text without a "bad option" line.
int show_command(const std::vector<std::string>& args) {
  if (args.empty()) return usage();
  // 0 stands for no record asked for. --record cannot produce it, because its lowest accepted
  // number is 1.
  long record = 0;
  std::string user;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--record" && i + 1 < args.size() &&
        parse_number(args[i + 1], 1, 65535, record)) {
      ++i;
    } else if (args[i] == "--user" && i + 1 < args.size()) {
      user = args[++i];
    } else {
      return usage();
    }
  }
  return show_board(args[0], static_cast<unsigned>(record), user);
}

// Changes a to z only and does not ask the locale, so bytes above 127, such as accented letters in
// CP437 or UTF-8, come through as they are. Works on its own copy of the string.
std::string upper_case(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// args still begins with the word "passwd", then DIR and NAME. The count must be exactly three, so
// a password typed after the name gets the usage text before anything is read or changed.
int passwd_command(const std::vector<std::string>& args) {
  if (args.size() != 3) return usage();
  std::string error;
  std::optional<std::string> password = read_new_password(stdin, error);
  // An empty optional means no usable password was read; the record is not touched, and error says
  // why.
  if (!password) {
    std::fprintf(stderr, "password not changed: %s\n", error.c_str());
    return 1;
  }
  return set_password(args[1], upper_case(args[2]), *password);
}

// args is "set", DIR, NAME and then the options; at least four are asked for, so a call that names
// no change is refused. Only the fields whose options were given are filled in changes.
int set_command(const std::vector<std::string>& args) {
  if (args.size() < 4) return usage();
  UserChanges changes;
  for (std::size_t i = 3; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    long n = 0;
    // Each option of this command has a value, so it is taken once, ahead of the comparisons; a
    // missing one makes them all fail.
    bool taken = take_value(args, i, v);
    if (a == "--level" && taken && parse_number(v, 0, 255, n)) {
      changes.level = static_cast<std::uint8_t>(n);
    } else if (a == "--city" && taken) {
      changes.city = upper_case(v);
    } else if (a == "--expires" && taken) {
      // Passed on as typed: the YYMMDD form is not checked at this point.
      changes.expires = v;
    } else if (a == "--expired-level" && taken && parse_number(v, 0, 255, n)) {
      changes.expired_level = static_cast<std::uint8_t>(n);
    } else if (a == "--page-length" && taken && parse_number(v, 0, 255, n)) {
      changes.page_length = static_cast<std::uint8_t>(n);
    } else {
      std::fprintf(stderr, "bad option: %s\n", a.c_str());
      return usage();
    }
  }
  return change_user(args[1], upper_case(args[2]), changes);
}

// Picks the subcommand by args[0]. passwd and set are matched by name alone, since they count
// their arguments themselves; list and remove must have the exact count here. Whatever is left has
// to be an add with DIR and NAME, so "list" with an argument too many also ends in the usage text.
int user_command(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "list") return list_users(args[1]);
  if (!args.empty() && args[0] == "passwd") return passwd_command(args);
  if (!args.empty() && args[0] == "set") return set_command(args);
  if (args.size() == 3 && args[0] == "remove") return remove_user(args[1], upper_case(args[2]));
  if (args.size() < 3 || args[0] != "add") return usage();
  NewUser user;
  // PCBoard keeps names in upper case and compares them so.
  user.name = upper_case(args[2]);
  for (std::size_t i = 3; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    long n = 0;
    if (a == "--expert") {
      user.expert = true;
    } else if (a == "--level" && take_value(args, i, v) && parse_number(v, 0, 255, n)) {
      user.level = static_cast<std::uint8_t>(n);
    } else if (a == "--city" && take_value(args, i, v)) {
      user.city = upper_case(v);
    } else if (a == "--password" && take_value(args, i, v)) {
      // Put in upper case before password_problem sees it, so the check is made on the same text
      // that is handed to add_user.
      user.password = upper_case(v);
      if (std::string problem = password_problem(user.password); !problem.empty()) {
        std::fprintf(stderr, "cannot add the caller: %s\n", problem.c_str());
        // Gives 1 and no usage text, as the command line itself was well formed. add_user has not
        // been called yet, so no record is added.
        return 1;
      }
    } else if (a == "--business-phone" && take_value(args, i, v)) {
      user.business_phone = v;
    } else if (a == "--home-phone" && take_value(args, i, v)) {
      user.home_phone = v;
    } else if (a == "--page-length" && take_value(args, i, v) && parse_number(v, 0, 255, n)) {
      user.page_length = static_cast<std::uint8_t>(n);
    } else if (a == "--expires" && take_value(args, i, v)) {
      user.expires = v;
    } else if (a == "--expired-level" && take_value(args, i, v) && parse_number(v, 0, 255, n)) {
      user.expired_level = static_cast<std::uint8_t>(n);
    } else {
      std::fprintf(stderr, "bad option: %s\n", a.c_str());
      return usage();
    }
  }
  // Reached only when all options were good; a bad one anywhere on the line leaves USERS as it
  // was.
  return add_user(args[1], user);
}

// Three exact forms: DIR alone, with --listen, or with --peer. In each, the finding goes through
// print_lock_check, whose result becomes the exit status.
int check_locks_command(const std::vector<std::string>& args) {
  long port = 0;
  if (args.size() == 1) return print_lock_check(check_record_locks(args[0]));
  if (args.size() == 3 && args[1] == "--listen" && parse_number(args[2], 0, 65535, port)) {
    return print_lock_check(check_record_locks_listening(args[0], static_cast<int>(port)));
  }
  // The text is tested here and handed on as it was given.
  if (args.size() == 3 && args[1] == "--peer" && parse_host_port(args[2])) {
    return print_lock_check(check_record_locks_with_peer(args[0], args[2]));
  }
  return usage();
}

int export_command(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  // The board directory is the default; --door-dir replaces it, and args[0] is then not used any
  // further.
  std::filesystem::path door_dir = std::filesystem::absolute(args[0]).lexically_normal();
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::string v;
    if (args[i] == "--door-dir" && take_value(args, i, v)) {
      door_dir = std::filesystem::absolute(v).lexically_normal();
    } else {
      std::fprintf(stderr, "bad option: %s\n", args[i].c_str());
      return usage();
    }
  }
  // Gets the door's directory, not the board's, while OUT is handed over as typed.
  return export_stories(door_dir, args[1]);
}

int check_command(const std::vector<std::string>& args) {
  if (args.empty()) return usage();
  CheckPlaces places;
  places.board_dir = std::filesystem::absolute(args[0]).lexically_normal();
  // Set before the options are read, so that --door-dir can override it and a plain "check DIR"
  // looks at one directory for both.
  places.door_dir = places.board_dir;
  // Stays empty without --as, and check_board is given the empty string in that case.
  std::string as_user;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string v;
    if (args[i] == "--as" && take_value(args, i, v)) {
      as_user = v;
    } else if (args[i] == "--door-dir" && take_value(args, i, v)) {
      places.door_dir = std::filesystem::absolute(v).lexically_normal();
    } else {
      std::fprintf(stderr, "bad option: %s\n", args[i].c_str());
      return usage();
    }
  }
  return check_board(places, as_user);
}

// Without the exact word --refresh the only accepted form is DIR alone, so a misspelt option
// cannot start a new board by accident.
int init_command(const std::vector<std::string>& args) {
  if (args.size() == 1) return init_board(args[0], InitMode::kNewBoard);
  if (args.size() == 2 && args[1] == "--refresh") return init_board(args[0], InitMode::kRefresh);
  return usage();
}

}  // namespace

}  // namespace yarnloom_board

using namespace yarnloom_board;

// Finds the command by name and returns its result as the exit status. Commands with options check
// their own arguments; for those with a fixed count it is part of the condition here, so a wrong
// count falls through the remaining tests to the usage text at the end.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string_view command = argv[1];
  // What follows the command word, so args[0] is DIR for most commands but the subcommand for
  // "user". With no further arguments both pointers are equal and args is empty, which the
  // commands have to test before they read args[0].
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "init") return init_command(args);
  if (command == "new" && args.size() == 1) return new_board(args[0]);
  if (command == "check") return check_command(args);
  if (command == "user") return user_command(args);
  if (command == "help-files" && args.size() == 1) return write_kit_help_files(args[0]);
  if (command == "call") return call_command(args);
  if (command == "show") return show_command(args);
  if (command == "serve") return serve_command(args);
  if (command == "dropfile") return dropfile_command(args);
  if (command == "nodes" && args.size() == 1) return list_nodes(args[0]);
  long node = 0;
  // The node number is parsed as part of the condition; "spy DIR x" or node 0 matches nothing
  // further down and gets the usage text.
  if (command == "spy" && args.size() == 2 && parse_number(args[1], 1, 999, node)) {
    return spy_on_node(args[0], static_cast<int>(node));
  }
  if (command == "check-locks") return check_locks_command(args);
  if (command == "export") return export_command(args);
  return usage();
}
