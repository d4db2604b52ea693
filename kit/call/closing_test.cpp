#include "kit/call/closing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_files.h"
#include "kit/call/call_test_fixture.h"
#include "kit/console/input.h"

namespace lintel {

namespace lifecycle_test {
namespace {

class ClosingDeathTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    make_board(BoardLines{}, {users_record("THE SYSOP", "ONE"), users_record("JOHN DOE", "TWO")});
    sys_file_ = pcboard_sys_file("JOHN DOE", 2) + "TAIL BYTES";
    write_file("BOARD/PCBOARD.SYS", sys_file_);
  }

  // A change made to the caller's record during the call, for kit_close to write back.
  static void change_the_caller() { user_record.city.set("CHANGED"); }

  std::string sys_file_;
};

TEST_F(ClosingDeathTest, LeavingTheDoorWritesBothFilesBackAndExitsZero) {
  EXPECT_EXIT(
      {
        start_with({"NONE", "BOARD", "R"});
        kit_startup();
        call_state.call_ended = false;  // the caller is still on line (no serial port to ask yet)
        change_the_caller();
        user_record.conference = 3;
        kit_close();
      },
      testing::ExitedWithCode(0), "");
  std::string users = read_file("BOARD/USERS");
  std::string changed = users_record("JOHN DOE", "CHANGED");
  changed[192] = 3;
  EXPECT_EQ(users.substr(0, 400), users_record("THE SYSOP", "ONE"));
  EXPECT_EQ(users.substr(400), changed);

  // PCBOARD.SYS as it was read, tail included, with the USERS conference at offset 142.
  std::string expected = sys_file_;
  expected[142] = 3;
  EXPECT_EQ(read_file("BOARD/PCBOARD.SYS"), expected);
  EXPECT_FALSE(std::filesystem::exists("$door.err"));
}

TEST_F(ClosingDeathTest, AUsersFileCutShortOfTheCallersRecordIsAnErrorAndStaysAsItIs) {
  // Cut to the sysop's record alone, and to half of the caller's.
  for (std::size_t length : {400u, 600u}) {
    SCOPED_TRACE(length);
    std::string cut = read_file("BOARD/USERS");
    EXPECT_EXIT(
        {
          start_with({"NONE", "BOARD", "R"});
          kit_startup();
          write_file("BOARD/USERS", cut.substr(0, length));
          change_the_caller();
          capture_output_until_exit();
          kit_close();
        },
        testing::ExitedWithCode(99), "ATTEMPTED WRITE BEYOND EOF, FN=.*USERS N=1 EOF=1");
    EXPECT_EQ(read_file("BOARD/USERS"), cut.substr(0, length));
    write_file("BOARD/USERS", cut);
  }
}

TEST_F(ClosingDeathTest, CallEndedInTheDoorBlanksTheCallersFactsInPcboardSys) {
  EXPECT_EXIT(
      {
        start_with({"NONE", "BOARD", "R"});
        kit_startup();
        call_state.call_ended = true;
        kit_close();
      },
      testing::ExitedWithCode(0), "");
  std::string written = read_file("BOARD/PCBOARD.SYS");
  ASSERT_EQ(written.size(), sys_file_.size());
  EXPECT_EQ(written.substr(0, 9), sys_file_.substr(0, 9));  // the switches and sysop request
  EXPECT_EQ(written.substr(9, 119), std::string(119, ' '));
  EXPECT_EQ(written.substr(128), sys_file_.substr(128));
}

// The caller's record is written over its own bytes and takes no new space, so it goes back
// whole; the caller log cannot grow and is skipped; PCBOARD.SYS needs room for its scratch file,
// so the failure is reported and the old file stays as it was.
TEST_F(ClosingDeathTest, AFullDiskAtTheCloseOfAnEndedCall) {
  write_file("BOARD/CALLER", std::string(62, 'x') + "\r\n");
  EXPECT_EXIT(
      {
        start_with({"NONE", "BOARD", "R"});
        kit_startup();
        call_state.call_ended = true;
        change_the_caller();
        capture_output_until_exit();
        ::setenv("LTL_DISK_LIMIT", "0", 1);
        platform_dos_files_reset();
        kit_close();
      },
      testing::ExitedWithCode(99), "WRITE FAILURE, FN=.*PCBOARD.SYS AX=0 CX=144");
  ::unsetenv("LTL_DISK_LIMIT");
  std::string users = read_file("BOARD/USERS");
  ASSERT_EQ(users.size(), 800u);
  EXPECT_EQ(users.substr(0, 400), users_record("THE SYSOP", "ONE"));
  EXPECT_NE(users.substr(400).find("CHANGED"), std::string::npos);  // the record went back
  EXPECT_EQ(read_file("BOARD/PCBOARD.SYS"), sys_file_);
  EXPECT_EQ(read_file("BOARD/CALLER"), std::string(62, 'x') + "\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("BOARD")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CALLER", "PCBOARD.DAT", "PCBOARD.SYS", "USERS"}));
}

TEST_F(ClosingDeathTest, PcboardSysGoesBackIntoTheFileTheBoardMade) {
  // The board keeps each node's copy in its own directory and links it, in lower case.
  std::filesystem::remove("BOARD/PCBOARD.SYS");
  write_file("NODE1/pcboard.sys", sys_file_);
  ASSERT_EQ(::chmod("NODE1/pcboard.sys", 0600), 0);
  std::filesystem::create_symlink("../NODE1/pcboard.sys", "BOARD/pcboard.sys");
  auto entries = [](const char* dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> board_before = entries("BOARD");
  EXPECT_EXIT(
      {
        start_with({"NONE", "BOARD", "R"});
        kit_startup();
        call_state.call_ended = true;
        kit_close();
      },
      testing::ExitedWithCode(0), "");
  // The logoff adds its lines to the caller log; nothing else is left beside the link.
  board_before.insert(board_before.begin(), "CALLER");
  EXPECT_EQ(entries("BOARD"), board_before);
  EXPECT_EQ(entries("NODE1"), std::vector<std::string>{"pcboard.sys"});
  EXPECT_TRUE(std::filesystem::is_symlink("BOARD/pcboard.sys"));
  std::string written = read_file("NODE1/pcboard.sys");
  ASSERT_EQ(written.size(), sys_file_.size());
  EXPECT_EQ(written.substr(9, 119), std::string(119, ' '));
  struct stat st = {};
  ASSERT_EQ(::stat("NODE1/pcboard.sys", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ClosingDeathTest, LocalRunWritesOnlyTheUsersRecord) {
  std::filesystem::remove("BOARD/PCBOARD.SYS");
  EXPECT_EXIT(
      {
        start_with({"CFG.CNF", "BOARD", "LOCAL"});
        kit_startup();
        change_the_caller();
        call_state.call_ended = true;  // a keyboard time-out, say: still no PCBOARD.SYS
        kit_close();
      },
      testing::ExitedWithCode(0), "");
  std::string users = read_file("BOARD/USERS");
  EXPECT_EQ(users.substr(0, 400), users_record("THE SYSOP", "CHANGED"));
  EXPECT_EQ(users.substr(400), users_record("JOHN DOE", "TWO"));
  EXPECT_FALSE(std::filesystem::exists("BOARD/PCBOARD.SYS"));
}

}  // namespace
}  // namespace lifecycle_test

}  // namespace lintel
