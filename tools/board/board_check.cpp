/*
 * Predicts what will go wrong when the door runs on a board, by examining the board's directories
 * and files with the rights of one account. check_board turns the user name into an account,
 * confirms that both directories exist and prints what board_findings returns. board_findings
 * hands the work to a Checker, whose run() first tests that the directories can be entered, then
 * goes through the board directory, the door directory, the door's configuration and PCBOARD.DAT.
 * The checks share one list of findings, so the order of the output is the order of the checks.
 * File names read from the board's text files pass through resolve() before they are tested.
 */
#include "tools/board/board_check.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "tools/board/board_files.h"
#include "tools/board/node_files.h"

namespace yarnloom_board {

namespace {

// Widest story list name accepted: 35 characters pass, 36 give a finding. The message in
// check_door_config spells the number out, so change both together.
constexpr std::size_t kStoryListWidth = 35;
// The message in check_named_file spells this limit out as well.
constexpr std::size_t kLongestNameInPcboardDat = 65;
constexpr const char* kHelpFiles[] = {"LTLENTR", "LTLVIS", "LTLMORE", "LTLXMORE",
                                      "LTLCHAT", "LTLREQ", "LTLDUMP"};

std::string upper(std::string s) {
  // The cast matters for bytes above 127: toupper is undefined for a negative char value.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The lines of a text file, CR LF or LF, without their ends; an end-of-file mark ends it.
std::vector<std::string> text_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // A last line without LF still counts, while a file that ends in LF gains no empty line:
  // "a\r\nb" gives "a" and "b", "a\r\n" gives just "a".
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Lines count from 1, as the findings name them. A number past the end gives "", so callers cannot
// tell a missing line from an empty one.
std::string line_of(const std::vector<std::string>& lines, int n) {
  return n >= 1 && static_cast<std::size_t>(n) <= lines.size() ? lines[n - 1] : "";
}

std::string first_word(const std::string& s) {
  std::size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  // Without a blank after the word, find_first_of gives npos and substr takes the rest. "  50
  // lines" begins at 2, has its next blank at 4 and gives "50".
  return s.substr(begin, s.find_first_of(" \t", begin) - begin);
}

// Accepts an optional sign and then digits alone; an empty word or a bare sign is refused.
bool is_decimal(const std::string& word) {
  std::size_t digits = (word[0] == '-' || word[0] == '+') ? 1 : 0;
  if (digits >= word.size()) return false;
  for (std::size_t i = digits; i < word.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
  }
  // At most ten characters, sign included. check_door_config passes accepted words to std::stol,
  // which throws when a value does not fit a long.
  return word.size() < 11;
}

// Collects findings for one board and one account. The list is not cleared between runs, so an
// object serves one run().
class Checker {
 public:
  Checker(const CheckPlaces& places, const Account& who) : places_(places), who_(who) {}

  std::vector<std::string> run() {
    // A directory the account cannot enter hides every file in it: said once.
    std::vector<std::pair<std::string, std::filesystem::path>> dirs = {
        {"board directory ", places_.board_dir}};
    // When one directory plays both parts it is listed once, so its problem is not reported twice.
    // The paths are compared as spelled.
    if (places_.door_dir != places_.board_dir)
      dirs.push_back({"door directory ", places_.door_dir});
    for (const auto& [what, dir] : dirs) {
      std::string problem = directory_enter_problem(dir, who_);
      if (!problem.empty())
        note(what + dir.string() + ": " + problem + ": the door opens no file there");
    }
    // Whatever is in the list here came from the loop above. Going on would add a finding for
    // nearly every file behind a closed directory.
    if (!findings_.empty()) return findings_;
    check_board_directory();
    check_door_directory();
    check_door_config();
    check_pcboard_dat();
    return findings_;
  }

 private:
  void note(const std::string& finding) { findings_.push_back(finding); }

  // A name from one of the board's files as the door resolves it: DOS names through the
  // drive settings, relative names from the door directory.
  std::optional<std::filesystem::path> resolve(const std::string& name) const {
    bool drive = name.size() >= 2 && name[1] == ':';
    bool rooted = !name.empty() && (name[0] == '/' || name[0] == '\\');
    // A name with a drive or a leading slash goes through unchanged; with door directory
    // /srv/door, STORIES.DAT becomes /srv/door/STORIES.DAT.
    std::string host =
        platform_dos_host_path(drive || rooted ? name : places_.door_dir.string() + "/" + name);
    // An empty answer means no host path; callers report it as a drive without a setting or a
    // missing directory.
    if (host.empty()) return std::nullopt;
    return std::filesystem::path(host);
  }

  void check_use(const std::string& what, const std::filesystem::path& path, FileUse use,
                 const std::string& consequence) {
    // An empty string from access_problem means the account may use the file as asked, so nothing
    // is noted.
    std::string problem = access_problem(path, use, who_);
    if (!problem.empty()) note(what + " " + path.string() + ": " + problem + ": " + consequence);
  }

  // Two names that differ only in case: the door takes the exact one, the sysop may have
  // edited the other.
  void check_case_twins(const std::filesystem::path& dir, const std::string& name) {
    std::vector<std::string> twins;
    std::error_code error;
    // With the error code, a directory that cannot be opened lists as empty instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      std::string found = entry.path().filename().string();
      if (upper(found) == upper(name)) twins.push_back(found);
    }
    // The file itself is among the matches, so one match is the normal case and two are needed for
    // a clash, such as USERS beside users.
    if (twins.size() < 2) return;
    std::string list;
    for (const std::string& t : twins) list += (list.empty() ? "" : ", ") + t;
    std::error_code exact_error;
    bool exact = std::filesystem::exists(dir / name, exact_error);
    note(dir.string() + " holds " + list + ", one name in different case: the door opens " +
         (exact ? name + " and ignores the others" : "whichever it finds first"));
  }

  void check_board_directory() {
    const std::string dir = places_.board_dir.string();
    // For /srv/my board the part before the first blank is /srv/my, shown in capitals as /SRV/MY.
    if (dir.find(' ') != std::string::npos) {
      note("board directory " + dir +
           " holds a blank: the door's parameters are split at blanks, so it looks for "
           "PCBOARD.SYS in " +
           upper(dir.substr(0, dir.find(' '))) + " and ends with \"Can't open\"");
    }
    if (dir.size() > kLongestSystemDirectory) {
      note("board directory " + dir + " is " + std::to_string(dir.size()) +
           " characters, more than 38: the door cannot open PCBOARD.SYS in it (give it a drive "
           "letter, LTL_DRIVE_C)");
    }
    // run() has tested that the directory can be entered; writing in it is a separate right.
    std::string problem = directory_write_problem(places_.board_dir, who_);
    if (!problem.empty()) {
      note("board directory " + dir + ": " + problem +
           ": PCBOARD.SYS is written back there after each call");
    }
    for (const char* name : {"PCBOARD.DAT", "PCBOARD.SYS"}) {
      check_case_twins(places_.board_dir, name);
    }
    std::filesystem::path sys = board_path(places_.board_dir, kPcboardSysName);
    std::error_code error;
    // A missing PCBOARD.SYS is not a finding; the access test applies just to one that exists.
    if (std::filesystem::exists(sys, error)) {
      check_use("PCBOARD.SYS", sys, FileUse::kReadWrite, "the door reads and writes it each call");
    }
  }

  void check_door_directory() {
    std::string problem = directory_write_problem(places_.door_dir, who_);
    if (!problem.empty()) {
      note("door directory " + places_.door_dir.string() + ": " + problem +
           ": the door writes $door.err and new story texts there");
    }
    for (const char* name : kHelpFiles) {
      check_case_twins(places_.door_dir, name);
      // board_path returns the name as given when no file matches, so an absent help file reaches
      // the access test under its usual name.
      check_use("help file", board_path(places_.door_dir, name), FileUse::kRead,
                "the door shows nothing in its place (copy the kit's help files there)");
    }
  }

  void check_door_config() {
    std::filesystem::path config = board_path(places_.door_dir, kDoorConfigName);
    check_case_twins(places_.door_dir, std::string(kDoorConfigName));
    std::string problem = access_problem(config, FileUse::kRead, who_);
    if (!problem.empty()) {
      note(config.string() + ": " + problem + ": the door ends at once");
      return;
    }
    std::vector<std::string> lines = text_lines(read_bytes(config).value_or(""));
    // Takes the name as found on disk, so a lower-case configuration file is reported in its own
    // spelling.
    const std::string where = config.filename().string() + " line ";

    std::string driver = upper(first_word(line_of(lines, 1)));
    if (driver != "BIOS" && driver != "INTERRUPT" && driver != "HIGHSPEED") {
      // For an unknown word the first letter decides which driver the finding names: HAYES gives
      // the interrupt-driven one, MODEM or an empty line gives BIOS.
      bool interrupt = !driver.empty() && (driver[0] == 'I' || driver[0] == 'H');
      note(where + "1: \"" + line_of(lines, 1) + "\" is not BIOS, INTERRUPT or HIGHSPEED: the " +
           (interrupt ? "kit's interrupt-driven serial driver" : "BIOS serial services") +
           " will be used");
    }

    std::string list = line_of(lines, 2);
    if (list.empty()) {
      note(where + "2 is empty: the door has no story list name");
    } else if (list.size() > kStoryListWidth) {
      note(where + "2: the story list name is " + std::to_string(list.size()) +
           " characters, more than 35: the door refuses it at start-up");
    } else if (list.back() == ' ' || list.back() == '\t') {
      note(where + "2: the story list name \"" + list +
           "\" ends in a blank: the door refuses it at start-up");
    } else if (std::optional<std::filesystem::path> path = resolve(list)) {
      check_use("story list", *path, FileUse::kReadWrite,
                "callers get \"Unable to open story list data file\"");
    } else {
      note(where + "2: the story list " + list +
           " is on a drive without an LTL_DRIVE_ setting or in a missing directory");
    }

    const char* number_lines[] = {"most lines in one addition", "story limit"};
    for (int n = 3; n <= 4; ++n) {
      std::string word = first_word(line_of(lines, n));
      if (word.empty()) continue;  // a missing line reads as 0
      if (!is_decimal(word)) {
        note(where + std::to_string(n) + " (" + number_lines[n - 3] + "): \"" + word +
             "\" is not a number: the door ends with Runtime error 106");
      } else if (long v = std::stol(word); v < 0 || v > 255) {
        // Keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
        note(where + std::to_string(n) + " (" + number_lines[n - 3] + "): " + word +
             " is taken modulo 256, as " + std::to_string(v & 0xFF));
      } else if (n == 4 && v == 0) {
        note(where + "4 (story limit) is 0: no caller can begin a story");
      }
    }
  }

  // Tests the file named on line n of PCBOARD.DAT. An empty line passes silently, so a caller for
  // whom the name is essential must report that itself, as check_pcboard_dat does for USERS.
  void check_named_file(const std::vector<std::string>& lines, int n, const std::string& what,
                        FileUse use, const std::string& consequence) {
    std::string name = line_of(lines, n);
    std::string where = "PCBOARD.DAT line " + std::to_string(n) + " (" + what + ")";
    if (name.empty()) return;
    // A name that is too long is noted and still resolved, so the same line can give a second
    // finding.
    if (name.size() > kLongestNameInPcboardDat) {
      note(where + " is " + std::to_string(name.size()) + " characters, more than 65");
    }
    std::optional<std::filesystem::path> path = resolve(name);
    if (!path) {
      note(where + ": " + name +
           " is on a drive without an LTL_DRIVE_ setting or in a missing "
           "directory: " +
           consequence);
      return;
    }
    check_case_twins(path->parent_path(), path->filename().string());
    check_use(where, *path, use, consequence);
  }

  void check_pcboard_dat() {
    std::filesystem::path dat = board_path(places_.board_dir, kPcboardDatName);
    std::string problem = access_problem(dat, FileUse::kRead, who_);
    if (!problem.empty()) {
      note(dat.string() + ": " + problem + ": the door ends with \"[108] Can't open\"");
      return;
    }
    std::vector<std::string> lines = text_lines(read_bytes(dat).value_or(""));
    std::string version = line_of(lines, 1);
    // Characters 21 and 22 are indexes 20 and 21. The length test must come first, because substr
    // throws when its start lies past the end.
    if (version.size() < 22 || version.substr(20, 2) != "14") {
      note(
          "PCBOARD.DAT line 1: characters 21 and 22 are not \"14\": the door warns \"not tested "
          "with this version of PCBoard\"");
    }
    if (line_of(lines, 29).empty()) {
      note("PCBOARD.DAT line 29 (USERS) is empty: the door cannot find the caller");
    }
    check_named_file(lines, 29, "USERS", FileUse::kReadWrite,
                     "the door cannot read or write back the caller's record");
    if (std::optional<std::filesystem::path> users = resolve(line_of(lines, 29))) {
      std::error_code error;
      auto size = std::filesystem::file_size(*users, error);
      // A file of 1000 bytes leaves 200 over after two records and is reported. A failed size
      // query skips the test.
      if (!error && size % 400 != 0) {
        note("PCBOARD.DAT line 29 (USERS) " + users->string() + " is " + std::to_string(size) +
             " bytes, not whole records of 400");
      }
      auto perms = std::filesystem::status(*users, error).permissions();
      // Looks at the read bit for others; group access is not reported.
      if (!error && (perms & std::filesystem::perms::others_read) != std::filesystem::perms::none) {
        note("PCBOARD.DAT line 29 (USERS) " + users->string() +
             " is readable by every account: it holds the callers' passwords (chmod o-r)");
      }
    }
    bool networked = upper(first_word(line_of(lines, 90))) == "-1";
    std::string caller_log = line_of(lines, 30);
    if (!caller_log.empty() && networked) caller_log += line_of(lines, 91);
    std::vector<std::string> with_log = lines;
    if (with_log.size() >= 30) with_log[29] = caller_log;
    check_named_file(with_log, 30, "caller log", FileUse::kWrite, "the door's log lines are lost");
    check_named_file(lines, 33, "file-security list", FileUse::kRead,
                     "answers that show files are refused");
    if (networked) {
      check_named_file(lines, 41, "node status file", FileUse::kReadWrite,
                       "chat requests between nodes do not work");
    }
  }

  // Both are references, so the caller's places and account must outlive the checker.
  const CheckPlaces& places_;
  const Account& who_;
  std::vector<std::string> findings_;
};

}  // namespace

std::vector<std::string> board_findings(const CheckPlaces& places, const Account& who) {
  return Checker(places, who).run();
}

int check_board(const CheckPlaces& places, const std::string& as_user) {
  // Without a user name the check is made for the account running it.
  std::optional<Account> who = as_user.empty() ? current_account() : account_named(as_user);
  if (!who) {
    std::fprintf(stderr, "no user %s on this system\n", as_user.c_str());
    return 2;
  }
  // Tested here so that a mistyped path ends with code 2 and is not reported as a fault of the
  // board.
  for (const std::filesystem::path& dir : {places.board_dir, places.door_dir}) {
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
      std::fprintf(stderr, "%s is not a directory\n", dir.c_str());
      return 2;
    }
  }
  std::vector<std::string> findings = board_findings(places, *who);
  for (const std::string& f : findings) std::printf("%s\n", f.c_str());
  if (findings.empty()) {
    std::printf("no problems found for %s\n", who->name.c_str());
    return 0;
  }
  std::printf("%zu problem%s found for %s\n", findings.size(), findings.size() == 1 ? "" : "s",
              who->name.c_str());
  return 1;
}

}  // namespace yarnloom_board
