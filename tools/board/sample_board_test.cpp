/*
 * Makes a new sample board in a scratch directory for each test and reads it back through the
 * kit's own readers, so that the bytes init_board writes and the layouts the kit expects are
 * checked against each other. Some tests then change or remove files and run init_board again, to
 * pin down what a new board refuses and what a refresh keeps, adds or sets beside a file. Others
 * use the sample callers as input for finding a user, building a call block and running a door.
 */
#include "tools/board/sample_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "kit/board/call_info.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_users.h"
#include "kit/util/numbers.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/host_files_test_support.h"
#include "story/story_record.h"
#include "tests/support/fresh_kit_test_support.h"
#include "tools/board/board_call.h"
#include "tools/board/board_files.h"
#include "tools/board/help_files.h"

namespace yarnloom_board {

using namespace lintel;
using namespace yarnloom;

namespace {

// The sample board must be one the kit reads as meant: read it back with the kit's readers.
class SampleBoardTest : public ::testing::Test {
 protected:
  // The kit's readers fill globals such as board_config and call_info, so the resets come first to
  // keep one test's values out of the next. The ASSERTs stop a test whose directory or board could
  // not be made.
  void SetUp() override {
    reset_whole_kit_for_test();
    platform_dos_files_reset();
    ASSERT_TRUE(scratch_.make("board-"));
    dir_ = scratch_.path();
    ASSERT_EQ(init_board(dir_), 0);
  }
  void TearDown() override {
    reset_whole_kit_for_test();
    scratch_.remove();
  }
  ScratchDir scratch_;
  std::filesystem::path dir_;
};

TEST_F(SampleBoardTest, PcboardDatReadsAsVersion14WithTheBoardsFiles) {
  Text<65> dat(board_path(dir_, kPcboardDatName).string());
  ASSERT_TRUE(read_board_config_file(dat, board_config));
  EXPECT_FALSE(board_config.untested_version);
  EXPECT_EQ(heap_text_view(board_config.users_path), board_path(dir_, kUsersName).string());
  EXPECT_EQ(heap_text_view(call_info.caller_log_path), board_path(dir_, "CALLER").string());
  EXPECT_TRUE(board_config.apply_expiration);
  EXPECT_TRUE(board_config.local_graphics);
  EXPECT_FALSE(board_config.networked);
  EXPECT_EQ(board_config.com_port, 1);
  EXPECT_EQ(board_config.keyboard_timeout, 5);
  EXPECT_EQ(board_config.default_colour, "0;37");
  EXPECT_EQ(board_config.archive_extension, ".ZIP");
  EXPECT_EQ(board_config.printer_number, 0);
}

TEST_F(SampleBoardTest, UsersHoldTheSampleCallers) {
  struct Case {
    const char* name;
    std::int16_t effective_security;
    char expert;
  } cases[] = {{"SYSOP", 110, 'N'},
               {"JOHN DOE", 20, 'N'},
               {"MARY SMITH", 120, 'N'},
               {"EDDIE EXPERT", 30, 'Y'},
               {"OLIVE OLDCALLER", 10, 'N'}};
  std::string users_path = board_path(dir_, kUsersName).string();
  // Record indexes count from 0 in file order, so the cases must stand in the order of the sample
  // callers.
  std::uint16_t index = 0;
  for (const Case& c : cases) {
    UserRecord u{};
    ASSERT_EQ(read_users_record(users_path, index++, u).status, RecordReadResult::kOk) << c.name;
    EXPECT_EQ(u.name.trimmed(), c.name);
    // The date is 1 April 1991. OLIVE OLDCALLER expired on 900101, so her expired level 10
    // replaces her 30; the others have "000000", which never expires, and keep their own level.
    EXPECT_EQ(effective_security_of(u, true, 19910401), c.effective_security) << c.name;
    EXPECT_EQ(u.expert, c.expert) << c.name;
    EXPECT_GE(u.page_length, 23) << c.name;
  }
  UserRecord john{};
  read_users_record(users_path, 1, john);
  EXPECT_EQ(mbf_double_long(john.bytes_today.span()), 150000);
}

TEST_F(SampleBoardTest, CallBlockNamesTheCaller) {
  std::vector<UserRecord> users = users_of(*read_bytes(board_path(dir_, kUsersName)));
  // find_user gives record numbers from 1, not indexes: a name matches without regard to case, and
  // digits are taken as a record number. With five callers, "6" finds nobody.
  ASSERT_EQ(find_user(users, "mary smith"), 3);
  ASSERT_EQ(find_user(users, "2"), 2);
  EXPECT_FALSE(find_user(users, "6"));
  EXPECT_FALSE(find_user(users, "NOBODY"));

  CallOptions options;
  options.logon_minutes = 9 * 60 + 5;
  options.language = ".FR";
  // Record 3 is at index 2 of the vector; the caller and the record number are passed separately
  // and must name the same person.
  PcboardSysBlock b = call_block(users[2], 3, options);
  EXPECT_EQ(b.record_number.word(), 3);
  EXPECT_EQ(b.first_name.trimmed(), "MARY");
  EXPECT_EQ(b.full_name.trimmed(), "MARY SMITH");
  EXPECT_EQ(b.connect_speed.raw(), "38400");
  EXPECT_EQ(b.logon_time.raw(), "09:05");
  // 9 * 60 + 5 = 545 minutes after midnight, the same time as the text "09:05" above.
  EXPECT_EQ(b.logon_minutes.int16(), 545);
  // The three characters of ".FR" are padded with a space to fill a field of four.
  EXPECT_EQ(b.language.raw(), ".FR ");
  EXPECT_EQ(b.graphics, 'Y');
  options.record_field = "-1";
  // "-1" is stored as two raw characters, not as a number: '-' is 45 and '1' is 49, and read as a
  // little-endian word they give 45 + 49 * 256 = 12589.
  EXPECT_EQ(call_block(users[2], 3, options).record_number.word(), 12589);
}

TEST_F(SampleBoardTest, InitRefusesABoardAndARefreshKeepsTheBoardsOwnFiles) {
  // The board as its sysop has made it: every file its own.
  const std::map<std::string, std::string> own = {
      {"USERS", "the board's own callers"},     {"PCBOARD.DAT", "the board's configuration"},
      {"STORIES.DAT", "their stories"},         {"STORY1.TXT", "a story text"},
      {"YARNLOOM.CFG", "the sysop's settings"}, {"FSEC", "the board's file security"},
      {"LTLMORE", "an old help file"}};
  for (const auto& [name, bytes] : own) write_bytes(board_path(dir_, name), bytes);
  // One kit file is taken away, so that the refused init can be seen to write nothing and the
  // refresh to put it back.
  std::filesystem::remove(board_path(dir_, "LTLVIS"));

  // The default mode is kNewBoard, which returns 1 before its first write when it finds any board
  // file.
  EXPECT_EQ(init_board(dir_), 1);
  for (const auto& [name, bytes] : own)
    EXPECT_EQ(read_bytes(board_path(dir_, name)), bytes) << name;
  EXPECT_FALSE(std::filesystem::exists(board_path(dir_, "LTLVIS"))) << "nothing is written";

  ASSERT_EQ(init_board(dir_, InitMode::kRefresh), 0);
  for (const auto& [name, bytes] : own) {
    if (name == "LTLMORE") continue;
    EXPECT_EQ(read_bytes(board_path(dir_, name)), bytes) << name;
  }
  // A help file that is not the kit's text is the sysop's: kept, with the kit's text beside it.
  EXPECT_EQ(read_bytes(board_path(dir_, "LTLMORE")), own.at("LTLMORE"));
  // value_or turns a file that is not there into an empty string, so the check below fails instead
  // of reading an empty optional.
  std::string kit_more = read_bytes(board_path(dir_, "LTLMORE.NEW")).value_or("");
  EXPECT_NE(kit_more.find(":"), std::string::npos) << "the kit's LTLMORE, with its topics";
  EXPECT_TRUE(std::filesystem::exists(board_path(dir_, "LTLVIS")));  // what was missing
  // LTLVIS was absent, so the kit's text went in under its own name; a .NEW file is for a name
  // already taken by different bytes.
  EXPECT_FALSE(std::filesystem::exists(board_path(dir_, "LTLVIS.NEW")));

  // Once the sysop takes the kit's text, the next refresh leaves nothing beside it.
  std::filesystem::rename(board_path(dir_, "LTLMORE.NEW"), board_path(dir_, "LTLMORE"));
  ASSERT_EQ(init_board(dir_, InitMode::kRefresh), 0);
  // The bytes now equal the kit's text, so the refresh writes the same text again and has no
  // difference to set aside.
  EXPECT_EQ(read_bytes(board_path(dir_, "LTLMORE")), kit_more);
  EXPECT_FALSE(std::filesystem::exists(board_path(dir_, "LTLMORE.NEW")));
}

TEST_F(SampleBoardTest, ANewBoardHasSampleStoriesToListInformAndRead) {
  std::string list = read_bytes(board_path(dir_, kStoryListName)).value_or("");
  // The list is nothing but fixed-size records, with no header, so a remainder would mean a cut or
  // misaligned record.
  ASSERT_EQ(list.size() % kStoryRecordSize, 0u);
  std::size_t count = list.size() / kStoryRecordSize;
  ASSERT_GE(count, 3u);
  // These gather over all the stories: it is enough that one of them has two additions, one is
  // longer than a page and one uses colour codes.
  bool two_additions = false, past_a_page = false, colour_codes = false;
  for (std::size_t i = 0; i < count; ++i) {
    StoryRecord r;
    std::memcpy(&r, list.data() + i * kStoryRecordSize, kStoryRecordSize);
    SCOPED_TRACE(r.title.str());
    EXPECT_TRUE(story_is_active(r));
    // The file name carries the record's index from 0, so record 0 must point to "story0"; the
    // text is then read through that name.
    EXPECT_EQ(r.display_file_name.str(), "story" + std::to_string(i));
    EXPECT_FALSE(r.title.empty());
    EXPECT_EQ(r.last_update.size(), 8u);
    EXPECT_EQ(r.start_date.size(), 8u);
    std::string text = read_bytes(board_path(dir_, r.display_file_name.str())).value_or("");
    EXPECT_TRUE(text.starts_with("(" + std::string(70, '-') + ")\r\nAdditions made by: "));
    std::size_t separators = 0;
    // Searching on from at + 1 steps past the match just found; searching from at again would find
    // the same one for ever.
    for (std::size_t at = text.find("Additions made by: "); at != std::string::npos;
         at = text.find("Additions made by: ", at + 1))
      ++separators;
    two_additions |= separators >= 3;  // the first text and two additions
    past_a_page |= std::count(text.begin(), text.end(), '\n') > 24;
    colour_codes |= text.find("@X") != std::string::npos;
  }
  EXPECT_TRUE(two_additions);
  EXPECT_TRUE(past_a_page);
  EXPECT_TRUE(colour_codes);
}

TEST_F(SampleBoardTest, ARefreshWritesNoSampleStoryBesideTheBoardsOwn) {
  // A board whose sysop removed the sample list but kept a story text under a sample's name.
  std::filesystem::remove(board_path(dir_, kStoryListName));
  write_bytes(board_path(dir_, "story1"), "their own story");
  // With story0 gone as well, a refresh that treated each story file alone would write it back;
  // the one remaining story1 must hold back the whole set.
  std::filesystem::remove(board_path(dir_, "story0"));
  ASSERT_EQ(init_board(dir_, InitMode::kRefresh), 0);
  // The missing list is created with no records, so none of them can point at a sample text that
  // was left out. A file that did not exist would give nullopt, which is not equal to "".
  EXPECT_EQ(read_bytes(board_path(dir_, kStoryListName)), "");
  EXPECT_EQ(read_bytes(board_path(dir_, "story1")), "their own story");
  EXPECT_FALSE(std::filesystem::exists(board_path(dir_, "story0")));
}

TEST_F(SampleBoardTest, AnyBoardFileMakesADirectoryABoard) {
  // Names are compared without regard to case, as the door finds its files.
  for (const char* name : {"users", "PCBOARD.SYS", "Stories.dat", "LTLXMORE", "CALLER"}) {
    // A fresh directory for each name, so that each name is shown to be enough by itself.
    // PCBOARD.SYS and CALLER count although init_board does not write them.
    ScratchDir other;
    ASSERT_TRUE(other.make("board-other-"));
    write_bytes(other.path() / name, "x");
    EXPECT_EQ(init_board(other.path()), 1) << name;
    EXPECT_EQ(read_bytes(other.path() / name), "x") << name;
  }
  ScratchDir empty;
  ASSERT_TRUE(empty.make("board-empty-"));
  EXPECT_EQ(init_board(empty.path() / "new"), 0);  // made when missing
}

TEST_F(SampleBoardTest, HelpFilesKeepTheirLayouts) {
  std::map<std::string, std::vector<std::string>> files;
  for (const HelpFile& h : sample_help_files()) files[h.name] = h.lines;
  for (const char* name :
       {"LTLENTR", "LTLVIS", "LTLMORE", "LTLXMORE", "LTLCHAT", "LTLREQ", "LTLDUMP"}) {
    EXPECT_TRUE(std::filesystem::exists(board_path(dir_, name))) << name;
  }

  // LTLMORE: every topic the introduction names has a header, and every section ends at a
  // "~" line that asks for the next topic, so no header is shown as text.
  const std::vector<std::string>& more = files["LTLMORE"];
  // The third line of LTLMORE holds the topic names separated by spaces, and at() throws if the
  // file is shorter than that.
  std::istringstream topics(more.at(2));
  for (std::string topic; topics >> topic;) {
    EXPECT_NE(std::find(more.begin(), more.end(), ":" + topic), more.end()) << topic;
  }
  // Starts at 1 because each header is checked against the line before it.
  for (std::size_t i = 1; i < more.size(); ++i) {
    if (more[i].starts_with(":")) {
      EXPECT_EQ(more[i - 1], "~") << more[i];
    }
  }
  EXPECT_EQ(more.back(), "~");

  // LTLXMORE: "level ANSWER replacement" after the comments; a DISP- file is on the board.
  for (const std::string& line : files["LTLXMORE"]) {
    if (line.starts_with(";")) continue;
    std::istringstream words(line);
    std::string level, answer, replacement;
    // A word that is missing from the line leaves its string empty, so a non-empty replacement
    // proves that all three words were there.
    words >> level >> answer >> replacement;
    EXPECT_EQ(level.find_first_not_of("0123456789"), std::string::npos) << line;
    EXPECT_FALSE(replacement.empty()) << line;
    for (char c : answer) EXPECT_FALSE(c >= 'a' && c <= 'z') << line;
    if (replacement.starts_with("DISP-")) {
      // substr(5) drops "DISP-" and leaves the name of the file to show.
      EXPECT_TRUE(std::filesystem::exists(board_path(dir_, replacement.substr(5)))) << line;
    }
  }
}

TEST_F(SampleBoardTest, RecordFieldIsAWordOrTwoRawCharacters) {
  using Bytes = std::optional<std::array<std::uint8_t, 2>>;
  // A number from 0 to 65535 becomes a little-endian word, so "2" gives 2, 0. Text that is not
  // such a number is kept as characters, and "X" is padded with a space. 65536 no longer fits in a
  // word and gives nothing.
  struct Case {
    const char* value;
    Bytes bytes;
  } cases[] = {
      {"0", Bytes({0, 0})},
      {"2", Bytes({2, 0})},
      {"65535", Bytes({0xFF, 0xFF})},
      {"-1", Bytes({'-', '1'})},
      {"X", Bytes({'X', ' '})},
      {"65536", std::nullopt},
      {"99999999999999999999", std::nullopt},  // too large for any number type
  };
  for (const Case& c : cases) EXPECT_EQ(record_field_bytes(c.value), c.bytes) << c.value;

  std::vector<UserRecord> users = users_of(*read_bytes(board_path(dir_, kUsersName)));
  // Digits too long for a number must give no user, as an unknown name does, and must not wrap
  // round to a valid record.
  EXPECT_FALSE(find_user(users, "99999999999999999999"));
}

TEST_F(SampleBoardTest, CallRunsADoorGivenByARelativePath) {
  // The door runs from the board directory; a path relative to here must still find it.
  std::filesystem::path script = dir_ / "bin" / "fake-door";
  std::filesystem::create_directories(script.parent_path());
  write_bytes(script, "#!/bin/sh\nexit 7\n");
  // The script needs its execute permission before it can be run as a program.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // Two levels below dir_, so "../../bin/fake-door" leads to the script from here; from the board
  // directory the same path would lead elsewhere.
  std::filesystem::path here = dir_ / "work" / "here";
  std::filesystem::create_directories(here);
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(here);
  CallOptions options;
  options.door = "../../bin/fake-door";
  int code = run_call(dir_, "SYSOP", options);
  // The current directory belongs to the whole process, so it is put back before the checks and
  // before TearDown removes the tree it points into.
  std::filesystem::current_path(before);
  // The script's own exit status comes back through run_call, and 7 cannot be mistaken for the 0
  // or 1 that init_board returns.
  EXPECT_EQ(code, 7);
  EXPECT_EQ(door_program("yarnloom"), "yarnloom");  // a bare name is looked up on PATH
}

}  // namespace

}  // namespace yarnloom_board
