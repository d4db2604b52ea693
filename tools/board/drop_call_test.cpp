/*
 * Runs prepare_drop_file_call() against a board that init_board() makes in a scratch directory,
 * then reads back USERS, PCBOARD.SYS and PCBOARD.DAT to see what reached the disk. The fixture
 * describes a telnet call on node 3 over a descriptor that is really open, and a test changes just
 * the fields or options it is about before it makes the call. The expected line settings and
 * stored levels follow the mappings in drop_file.cpp. The door program itself is not started here.
 */
#include "tools/board/drop_call.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "kit/board/pcboard_sys.h"
#include "kit/call/kit_state.h"
#include "platform/dos/host_files_test_support.h"
#include "tools/board/board_files.h"
#include "tools/board/sample_board.h"

namespace yarnloom_board {

using namespace lintel;

namespace {

std::vector<std::string> crlf_lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

class DropCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_kit_state();
    ASSERT_TRUE(scratch_.make_short("drop-"));
    ASSERT_EQ(init_board(scratch_.path()), 0);
    // Kept in bytes, so a test can show that the file grew by exactly one record or not at all.
    users_before_ = read_bytes(board_path(scratch_.path(), kUsersName))->size();
    call_.line_type = 2;
    // A descriptor this process has open, as a BBS hands its socket over.
    line_fd_ = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(line_fd_, 0);
    call_.handle = line_fd_;
    call_.speed = "38400";
    call_.board_name = "Mystic BBS";
    call_.real_name = "Ada Lovelace";
    call_.alias = "Countess";
    call_.level = 40;
    call_.minutes = 55;
    call_.graphics = 'Y';
    call_.node = 3;
  }
  // GoogleTest calls this even after an ASSERT in SetUp() has failed, so the descriptor may not
  // have been opened yet.
  void TearDown() override {
    if (line_fd_ >= 0) close(line_fd_);
    reset_kit_state();
  }

  std::vector<UserRecord> users() {
    return users_of(*read_bytes(board_path(scratch_.path(), kUsersName)));
  }

  // A missing file reads as no bytes and so fails the size check. The copy takes the smaller of
  // the two sizes, and a short file leaves the rest of the block zero.
  PcboardSysBlock node_sys(int node) {
    std::filesystem::path p = scratch_.path() / ("NODE" + std::to_string(node)) / "PCBOARD.SYS";
    std::string bytes = read_bytes(p).value_or("");
    EXPECT_EQ(bytes.size(), sizeof(PcboardSysBlock));
    PcboardSysBlock b{};
    std::memcpy(&b, bytes.data(), std::min(bytes.size(), sizeof b));
    return b;
  }

  ScratchDir scratch_;
  int line_fd_ = -1;
  std::size_t users_before_ = 0;
  // The fixture object is new for each test, so changes to the call or the options do not carry
  // over into the next one.
  DropFileCall call_;
  DropCallOptions options_;
};

TEST_F(DropCallTest, FirstCallAddsTheCallerAndWritesTheNodesFiles) {
  DropCallSetup setup = prepare_drop_file_call(scratch_.path(), call_, options_);
  ASSERT_EQ(setup.error, "");
  // Line type 2 is what adds ",telnet"; the descriptor is named as it stands because this process
  // has it open.
  EXPECT_EQ(setup.line, "fd:" + std::to_string(line_fd_) + ",telnet");
  EXPECT_EQ(setup.node_dir, scratch_.path() / "NODE3");

  std::vector<UserRecord> all = users();
  ASSERT_EQ(all.size() * kUserRecordSize, users_before_ + kUserRecordSize);
  const UserRecord& added = all.back();
  // Record numbers count from 1, so the record added last has the number of records as its own.
  EXPECT_EQ(setup.record, all.size());
  EXPECT_EQ(added.name.trimmed().view(), "ADA LOVELACE");
  EXPECT_EQ(added.security, 40);
  EXPECT_EQ(added.password.trimmed().view(), "");  // the BBS checks passwords, not we

  PcboardSysBlock sys = node_sys(3);
  EXPECT_EQ(sys.full_name.trimmed().view(), "ADA LOVELACE");
  EXPECT_EQ(sys.record_number.word(), setup.record);
  EXPECT_EQ(sys.minutes_left.int16(), 55);
  EXPECT_EQ(sys.graphics, 'Y');
  EXPECT_EQ(sys.connect_speed.trimmed().view(), "38400");

  std::string dat = *read_bytes(setup.node_dir / "PCBOARD.DAT");
  std::string board_dat = *read_bytes(board_path(scratch_.path(), kPcboardDatName));
  std::vector<std::string> lines = crlf_lines_of(dat), board_lines = crlf_lines_of(board_dat);
  ASSERT_EQ(lines.size(), board_lines.size());
  EXPECT_EQ(lines[89], "-1");
  EXPECT_EQ(lines[90], "3");
  EXPECT_EQ(lines[93], "Mystic BBS");
  EXPECT_EQ(lines[28], board_lines[28]);  // the one USERS file of the board
}

TEST_F(DropCallTest, TheRecordIsKeptBetweenCallsAndItsLevelFollowsTheBbs) {
  DropCallSetup first = prepare_drop_file_call(scratch_.path(), call_, options_);
  ASSERT_EQ(first.error, "");
  call_.level = 90;
  call_.node = 1;
  // The other case and the trailing blanks must still find the record stored as ADA LOVELACE; a
  // second record would make the file grow again.
  call_.real_name = "ada lovelace  ";
  DropCallSetup second = prepare_drop_file_call(scratch_.path(), call_, options_);
  ASSERT_EQ(second.error, "");
  EXPECT_EQ(second.record, first.record);
  std::vector<UserRecord> all = users();
  EXPECT_EQ(all.size() * kUserRecordSize, users_before_ + kUserRecordSize);
  EXPECT_EQ(all[second.record - 1].security, 90);
  EXPECT_EQ(node_sys(1).record_number.word(), first.record);
}

// An unset sysop level takes the kind's default: 255 for DOOR32.SYS and DORINFOn.DEF, 0 (no
// mapping) for DOOR.SYS. With 255, a BBS level of 255 is stored as 110, and an ordinary 110
// becomes 109 so that it does not pass for the sysop. The names differ, so no case reuses
// another's record.
TEST_F(DropCallTest, TheBbsSysopGetsTheDoorsSysopLevelInUsers) {
  struct Case {
    const char* name;
    DropFileKind kind;
    int bbs_level;
    std::optional<int> sysop_level;
    int stored;
  };
  const Case cases[] = {
      {"SYSOP ONE", DropFileKind::kDoor32Sys, 255, std::nullopt, 110},
      {"PLAIN TEN", DropFileKind::kDoor32Sys, 110, std::nullopt, 109},
      {"SYSOP TWO", DropFileKind::kDorinfo, 255, std::nullopt, 110},
      {"PCB SYSOP", DropFileKind::kDoorSys, 110, std::nullopt, 110},  // PCBoard's own 110
      {"PCB HIGH", DropFileKind::kDoorSys, 255, std::nullopt, 255},
      {"COSYSOP", DropFileKind::kDoor32Sys, 200, 200, 110},
      {"AS GIVEN", DropFileKind::kDoor32Sys, 255, 0, 255},
  };
  for (const Case& c : cases) {
    call_.kind = c.kind;
    call_.real_name = c.name;
    call_.level = static_cast<std::uint8_t>(c.bbs_level);
    options_.sysop_level = c.sysop_level;
    DropCallSetup setup = prepare_drop_file_call(scratch_.path(), call_, options_);
    ASSERT_EQ(setup.error, "") << c.name;
    EXPECT_EQ(users()[setup.record - 1].security, c.stored) << c.name;
  }
}

TEST_F(DropCallTest, AHandleThatIsNotOursIsTheCallerOnStdio) {
  int spare = dup(line_fd_);
  ASSERT_GE(spare, 0);
  ASSERT_EQ(close(spare), 0);  // a descriptor number nothing has open
  // The call still says line type 2, but the fallback to stdin and stdout carries no ",telnet".
  call_.handle = spare;
  DropCallSetup setup = prepare_drop_file_call(scratch_.path(), call_, options_);
  ASSERT_EQ(setup.error, "");
  EXPECT_EQ(setup.line, "fd:0");
}

TEST_F(DropCallTest, TheNodeCanBeGivenAndEachMachineCanStartItsOwn) {
  struct Case {
    std::optional<int> node;
    int first_node;
    int door_node;
  };
  // The BBS's node 1 becomes first_node, so node 3 with first_node 11 gives 3 + 11 - 1 = 13. A
  // node in the options replaces the drop file's 3 before that sum: 1 with first_node 11 gives 11.
  const Case cases[] = {{std::nullopt, 1, 3}, {7, 1, 7}, {std::nullopt, 11, 13}, {1, 11, 11}};
  for (const Case& c : cases) {
    options_.node = c.node;
    options_.first_node = c.first_node;
    DropCallSetup setup = prepare_drop_file_call(scratch_.path(), call_, options_);
    ASSERT_EQ(setup.error, "");
    EXPECT_EQ(setup.node_dir, scratch_.path() / ("NODE" + std::to_string(c.door_node)));
    EXPECT_EQ(node_sys(c.door_node).full_name.trimmed().view(), "ADA LOVELACE");
    std::string dat = *read_bytes(setup.node_dir / "PCBOARD.DAT");
    EXPECT_EQ(crlf_lines_of(dat)[90], std::to_string(c.door_node));
  }
}

TEST_F(DropCallTest, TheAliasCanBeTheNameAndALineCanBeGiven) {
  options_.use_alias = true;
  // A given line is used whole: neither the open descriptor nor the telnet type of the call adds
  // anything to it.
  options_.line = "fd:0,utf8";
  DropCallSetup setup = prepare_drop_file_call(scratch_.path(), call_, options_);
  ASSERT_EQ(setup.error, "");
  EXPECT_EQ(setup.line, "fd:0,utf8");
  EXPECT_EQ(users().back().name.trimmed().view(), "COUNTESS");
}

// A lookup that read the text as a record number would hand this caller record 1, which belongs to
// somebody else.
TEST_F(DropCallTest, ANameOfDigitsIsANameNotARecordNumber) {
  call_.real_name = "1";
  DropCallSetup setup = prepare_drop_file_call(scratch_.path(), call_, options_);
  ASSERT_EQ(setup.error, "");
  EXPECT_NE(setup.record, 1);
  EXPECT_EQ(users()[setup.record - 1].name.trimmed().view(), "1");
}

// Appending after a broken record would put the new one off the record boundaries, so the call
// must fail and leave the file at its 1000 bytes.
TEST_F(DropCallTest, APartialUsersFileIsNotAddedTo) {
  std::filesystem::path users = board_path(scratch_.path(), kUsersName);
  ASSERT_TRUE(write_bytes(users, read_bytes(users)->substr(0, 1000)));
  DropCallSetup setup = prepare_drop_file_call(scratch_.path(), call_, options_);
  EXPECT_NE(setup.error.find("is not whole records"), std::string::npos) << setup.error;
  EXPECT_EQ(read_bytes(users)->size(), 1000u);
}

}  // namespace

}  // namespace yarnloom_board
