#include "tools/board/sample_board.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "kit/board/pcboard_fields.h"
#include "tools/board/board_files.h"
#include "tools/board/help_files.h"
#include "tools/board/sample_stories.h"

namespace yarnloom_board {

using namespace lintel;

namespace {

// The system directory reaches the door as a text of at most 50 characters, and it must
// still hold "PCBOARD.SYS" behind it.
constexpr std::size_t kLongestBoardDir = 38;
constexpr int kPcboardDatLines = 119;

struct SampleUser {
  const char* name;
  const char* city;
  std::uint8_t security;
  char expert;
  std::uint8_t page_length;
  const char* expires;  // YYMMDD, "000000" for never
  std::uint8_t expired_security;
  std::uint16_t calls;
  std::int32_t bytes_today;
};

const SampleUser kSampleUsers[] = {
    {"SYSOP", "LOOM HALL, UK", 110, 'N', 23, "000000", 110, 412, 0},
    {"JOHN DOE", "SPRINGFIELD, IL", 20, 'N', 23, "000000", 20, 17, 150000},
    {"MARY SMITH", "PORTLAND, OR", 120, 'N', 24, "000000", 120, 88, 0},
    {"EDDIE EXPERT", "AUSTIN, TX", 30, 'Y', 23, "000000", 30, 240, 20480},
    {"OLIVE OLDCALLER", "DULUTH, MN", 30, 'N', 23, "900101", 10, 5, 0},
};

}  // namespace

std::vector<std::string> sample_pcboard_dat(const std::filesystem::path& dir) {
  auto file = [&](std::string_view name) { return board_path(dir, name).string(); };
  // Only the lines the door reads carry values; PCBoard's other lines are left empty.
  const std::map<int, std::string> values = {
      {1, "PCBOARD.DAT version 14.0"},  // "14" at characters 21 and 22
      {2, "SYSOP"},
      {5, "-1"},  // graphics for a LOCAL run
      {29, file(kUsersName)},
      {30, file("CALLER")},
      {33, file("FSEC")},
      {41, file("USERNET.DAT")},
      {47, file("LOGOFF")},
      {52, "COM1"},
      {56, "ATH1M0"},
      {57, " 0"},  // wait for CTS
      {61, " 0"},  // leave the modem on-hook after a call that ends in the door
      {71, " 0"},  // filter the caller's input
      {78, " 0"},  // stay in PCBoard after a call that ends in the door
      {81, "-1"},  // apply expiration dates
      {82, " 0"},  // Esc in line input
      {89, "5"},   // keyboard time-out, minutes
      {90, " 0"},  // one node
      {91, "1"},
      {93, "30"},
      {94, "Yarnloom Demo Board"},
      {96, ".ZIP"},
      {97, "Hello @FIRST@, the sysop is here."},
      {98, "One moment please ..."},
      {99, "Thanks for calling!"},
      {110, "37"},
      {111, "0"},
      {112, " 0"},  // no scheduled event
      {113, "04:00"},
      {114, "5"},
      {116, " 0"},
      {119, "0"},  // no printer
  };
  std::vector<std::string> lines;
  for (int n = 1; n <= kPcboardDatLines; ++n) {
    auto it = values.find(n);
    lines.push_back(it == values.end() ? std::string() : it->second);
  }
  return lines;
}

std::string sample_door_config() {
  // Line 1 for the kit (BIOS or INTERRUPT), then the story list, max lines, story limit.
  return crlf_lines({"BIOS", std::string(kStoryListName), "50", "20"});
}

std::string sample_file_security() {
  return crlf_lines({"; directory, file pattern, security level, password", ",SYSOP.TXT,110,FREE",
                     ",*.*,0,FREE"});
}

std::vector<UserRecord> sample_users() {
  std::vector<UserRecord> users;
  std::uint8_t number = 1;
  for (const SampleUser& s : kSampleUsers) {
    UserRecord u;
    std::memset(&u, 0, sizeof u);
    u.name.set(s.name);
    u.city.set(s.city);
    u.password.set(kSamplePassword);
    u.business_phone.set("555-0100");
    u.home_phone.set("555-0199");
    u.last_call_date.set("910331");
    u.last_call_time.set("21:15");
    u.expert = s.expert;
    u.last_new_files_date.set("910331");
    u.security = s.security;
    u.calls.set(s.calls);
    u.page_length = s.page_length;
    u.uploads.set(3);
    u.downloads.set(9);
    u.bytes_today = mbf_double_of(s.bytes_today);
    u.comment1.set("Sample caller");
    u.comment2.set("");
    u.minutes_today.set(0);
    u.expiration_date.set(s.expires);
    u.expired_security = s.expired_security;
    u.conference = 0;
    u.total_downloaded = mbf_double_of(1234567);
    u.total_uploaded = mbf_double_of(65432);
    u.conference_shown = 0;
    u.scratch_number = number++;
    u.extra_download_k.set(0);
    users.push_back(u);
  }
  return users;
}

namespace {

struct BoardFile {
  std::string name;
  std::string bytes;
  bool kit_file;  // one of the kit's help files, which a refresh writes again
};

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::vector<BoardFile> sample_board_files(const std::filesystem::path& dir) {
  std::vector<BoardFile> files;
  files.push_back({std::string(kPcboardDatName), crlf_lines(sample_pcboard_dat(dir)), false});
  std::string users;
  for (const UserRecord& u : sample_users()) {
    users.append(reinterpret_cast<const char*>(&u), sizeof u);
  }
  files.push_back({std::string(kUsersName), users, false});
  files.push_back({std::string(kDoorConfigName), sample_door_config(), false});
  files.push_back({"FSEC", sample_file_security(), false});
  for (const HelpFile& h : sample_help_files()) {
    files.push_back({h.name, crlf_lines(h.lines), std::string_view(h.name).starts_with("LTL")});
  }
  files.push_back({std::string(kStoryListName), sample_story_list(), false});
  for (const SampleStoryFile& story : sample_story_texts()) {
    files.push_back({story.name, story.bytes, false});
  }
  return files;
}

// The sample stories go in only as a whole, onto a board without a story list and without
// any file of their names: a sysop's own stories and story texts are never mixed with them
// nor written over. Otherwise a missing list is written empty.
void keep_sample_stories_apart(std::vector<BoardFile>& files,
                               const std::set<std::string>& present) {
  bool story_files_present = present.count(upper(std::string(kStoryListName))) != 0;
  for (const SampleStoryFile& story : sample_story_texts()) {
    if (present.count(upper(story.name))) story_files_present = true;
  }
  if (!story_files_present) return;
  std::vector<BoardFile> kept;
  for (BoardFile& f : files) {
    bool sample_text = false;
    for (const SampleStoryFile& story : sample_story_texts()) sample_text |= f.name == story.name;
    if (sample_text) continue;
    if (f.name == kStoryListName) f.bytes.clear();
    kept.push_back(f);
  }
  files = kept;
}

// The names in dir, upper-cased: the door finds its files without regard to case, so a
// lower-case "users" is the board's USERS.
std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    names.insert(upper(entry.path().filename().string()));
  }
  return names;
}

// The sample callers all share one password that anyone can read here: the sysop is told, and
// serve refuses it until each is changed.
void tell_sample_callers(const std::filesystem::path& dir) {
  std::string names;
  for (const SampleUser& s : kSampleUsers) names += std::string(names.empty() ? "" : ", ") + s.name;
  std::printf(
      "USERS (readable by this account only) holds the sample callers %s, each with "
      "the password %s.\n"
      "serve refuses that password: give each caller one of their own with\n"
      "  yarnloom-board user passwd %s \"NAME\"\n"
      "or remove the caller with: yarnloom-board user remove %s \"NAME\"\n",
      names.c_str(), std::string(kSamplePassword).c_str(), dir.c_str(), dir.c_str());
}

}  // namespace

int write_kit_help_files(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  for (const BoardFile& f : sample_board_files(dir)) {
    if (!f.kit_file) continue;
    std::filesystem::path path = board_path(dir, f.name);
    if (!write_bytes(path, f.bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

int init_board(const std::filesystem::path& dir, InitMode mode) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  std::filesystem::path absolute = std::filesystem::absolute(dir).lexically_normal();
  if (absolute.string().size() > kLongestBoardDir) {
    std::fprintf(stderr,
                 "warning: %s is longer than %zu characters; the door cuts the names it builds "
                 "in it at 50 (map it to a drive letter with LTL_DRIVE_C; see the sysop guide)\n",
                 absolute.c_str(), kLongestBoardDir);
  }

  std::vector<BoardFile> files = sample_board_files(dir);
  std::set<std::string> present = names_in(absolute);
  std::vector<std::string> found;
  for (const char* other : {"PCBOARD.SYS", "CALLER"}) {
    if (present.count(other)) found.push_back(other);
  }
  for (const BoardFile& f : files) {
    if (present.count(upper(f.name))) found.push_back(f.name);
  }
  keep_sample_stories_apart(files, present);
  if (mode == InitMode::kNewBoard && !found.empty()) {
    std::string list;
    for (const std::string& name : found) list += (list.empty() ? "" : " ") + name;
    std::fprintf(stderr,
                 "%s holds a board already (%s); nothing was written.\n"
                 "To write the kit's help files again and add what is missing, keeping the "
                 "board's own files, run: yarnloom-board init %s --refresh\n",
                 absolute.c_str(), list.c_str(), dir.c_str());
    return 1;
  }

  bool wrote_users = false;
  for (const BoardFile& f : files) {
    if (present.count(upper(f.name)) && !f.kit_file) {
      std::printf("keeping the existing %s\n", f.name.c_str());
      continue;
    }
    std::filesystem::path path = board_path(dir, f.name);
    if (f.kit_file && present.count(upper(f.name))) {
      // A help file that differs from the kit's text was edited by the sysop: it stays, and
      // the kit's text goes beside it for the sysop to compare.
      std::optional<std::string> old_bytes = read_bytes(path);
      if (old_bytes != f.bytes) {
        std::filesystem::path beside = path;
        beside += ".NEW";
        if (!write_bytes(beside, f.bytes)) {
          std::fprintf(stderr, "cannot write %s\n", beside.c_str());
          return 1;
        }
        std::printf("keeping your edited %s; the kit's text is in %s\n", path.filename().c_str(),
                    beside.filename().c_str());
        continue;
      }
    }
    FileAccess access = f.name == kUsersName ? FileAccess::kOwnerOnly : FileAccess::kShared;
    if (!write_bytes(path, f.bytes, access)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    if (f.name == kUsersName) wrote_users = true;
  }
  std::printf("sample board in %s\n", absolute.c_str());
  if (wrote_users) tell_sample_callers(dir);
  return 0;
}

}  // namespace yarnloom_board
