// Writing PCBOARD.SYS back at the end of a call, with what the fatal path shows and logs when
// the disk or the file refuses it.
#include "kit/board/pcboard_sys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kit/board/call_info.h"
#include "kit/board/pcboard_users.h"
#include "kit/call/call_test_fixture.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_replace.h"

namespace lintel {

namespace lifecycle_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries_of(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const fs::path& p) {
  struct stat st = {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// PCBOARD.SYS of a caller on line in BOARD, read as start-up reads it, to be written back
// with conference 7. The door names it BOARD/PCBOARD.SYS whatever the board called it.
class PcboardSysWriteBackTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    call_info.pcboard_sys_path = "BOARD/PCBOARD.SYS";
  }
  void TearDown() override {
    if (fs::exists("BOARD")) fs::permissions("BOARD", fs::perms::owner_all);
    ::unsetenv("LTL_DISK_LIMIT");
    LifecycleTest::TearDown();
  }

  // The file at `where` (made with `mode`), reached through `link` when that is not empty.
  void board_with(const fs::path& where, mode_t mode, const fs::path& link = {}) {
    fs::remove_all("BOARD");
    fs::remove_all("NODE1");
    write_file(where, sys_);
    ASSERT_EQ(::chmod(where.c_str(), mode), 0);
    if (!link.empty()) fs::create_directories(link.parent_path());
    if (!link.empty()) fs::create_symlink(fs::relative(where, link.parent_path()), link);
    platform_dos_files_reset();
    ASSERT_EQ(read_pcboard_sys_file(call_info.pcboard_sys_path.view(), pcboard_sys),
              PcboardSysStatus::kOk);
    user_record.conference = 7;
  }
  std::string expected() const {
    std::string e = sys_;
    e[142] = 7;
    return e;
  }

  std::string sys_ = pcboard_sys_file("JOHN DOE", 2) + "TAIL BYTES";
};

TEST_F(PcboardSysWriteBackTest, StaysTheFileTheBoardMade) {
  struct Case {
    const char* what;
    const char* file;  // where the bytes really are
    mode_t mode;
    const char* link;          // the name in BOARD that leads there, if it is not the file
    bool read_only_directory;  // BOARD takes no new entry
    const char* disk_limit;    // LTL_DISK_LIMIT, if any
  } cases[] = {
      {"a lower-case name", "BOARD/pcboard.sys", 0644, nullptr, false, nullptr},
      {"mode 0600", "BOARD/PCBOARD.SYS", 0600, nullptr, false, nullptr},
      {"a link to the node's own copy", "NODE1/Pcboard.Sys", 0640, "BOARD/pcboard.sys", false,
       nullptr},
      {"a read-only directory", "BOARD/pcboard.sys", 0600, nullptr, true, nullptr},
      // Written over its own bytes the file takes no new space, so a full disk does not stop it.
      {"a read-only directory on a full disk", "BOARD/PCBOARD.SYS", 0644, nullptr, true, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = c.file;
    board_with(file, c.mode, c.link ? fs::path(c.link) : fs::path());
    std::vector<std::string> before = entries_of("BOARD");
    if (c.read_only_directory) {
      fs::permissions("BOARD", fs::perms::owner_read | fs::perms::owner_exec);
      // Root writes every directory; the hook makes it meet one it may not add to.
      platform_dos_files_refuse_new_entries_for_test(true);
    }
    if (c.disk_limit) ::setenv("LTL_DISK_LIMIT", c.disk_limit, 1);

    save_pcboard_sys();

    fs::permissions("BOARD", fs::perms::owner_all);
    ::unsetenv("LTL_DISK_LIMIT");
    EXPECT_EQ(read_file(file), expected());
    EXPECT_EQ(mode_of(file), c.mode);
    EXPECT_EQ(entries_of("BOARD"), before);  // the name as found, and no scratch file
    if (c.link) {
      EXPECT_TRUE(fs::is_symlink(c.link));
      EXPECT_EQ(entries_of(file.parent_path()), std::vector<std::string>{file.filename()});
    }
  }
}

TEST_F(PcboardSysWriteBackTest, AFullDiskLeavesTheOldFileWholeAndNamesPcboardSys) {
  struct Case {
    const char* disk_limit;
    const char* failure;  // the write that fell short: of the block, or of the tail
  } cases[] = {
      {"100", "WRITE FAILURE, FN=BOARD/PCBOARD.SYS AX=100 CX=144"},
      {"150", "WRITE FAILURE, FN=BOARD/PCBOARD.SYS AX=6 CX=10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk_limit);
    board_with("BOARD/PCBOARD.SYS", 0644);
    fs::remove("$door.err");
    // The disk is full for the fatal-error log too, so the local screen shows the message.
    EXPECT_EXIT(
        {
          capture_output_until_exit();
          ::setenv("LTL_DISK_LIMIT", c.disk_limit, 1);
          platform_dos_files_reset();
          save_pcboard_sys();
        },
        testing::ExitedWithCode(99), std::string("Error: ") + c.failure + "\n");
    EXPECT_EQ(read_file("BOARD/PCBOARD.SYS"), sys_);
    EXPECT_EQ(entries_of("BOARD"), std::vector<std::string>{"PCBOARD.SYS"});
  }
}

TEST_F(PcboardSysWriteBackTest, AFileThatCannotBeWrittenIsFatalWithCode112) {
  board_with("BOARD/PCBOARD.SYS", 0644);
  fs::remove("BOARD/PCBOARD.SYS");
  fs::create_directory("BOARD/PCBOARD.SYS");  // a directory in its place cannot be written
  EXPECT_EXIT(save_pcboard_sys(), testing::ExitedWithCode(99), "");
  EXPECT_EQ(entries_of("BOARD"), std::vector<std::string>{"PCBOARD.SYS"});
  std::string log = read_file("$door.err");
  EXPECT_NE(log.find(" Error: [112] Can't open: BOARD/PCBOARD.SYS\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace lifecycle_test

}  // namespace lintel
