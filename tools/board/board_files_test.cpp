/*
 * Exercises the file helpers on real files in a scratch directory. The tests cover files that
 * cannot be read, content longer than one read, names that differ in case, and the permissions of
 * USERS. Two tests start from the board that init_board makes, and one goes through add_user to
 * show that a lower-case file is updated in place.
 */
#include "tools/board/board_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos/host_files_test_support.h"
#include "tools/board/board_users.h"
#include "tools/board/sample_board.h"

namespace yarnloom_board {

namespace {

class BoardFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.make("board-files-")); }
  // Gives the owner access to the locked file again before the directory is removed. Tests that
  // make no such file leave an error in error_, which is ignored.
  void TearDown() override {
    std::filesystem::permissions(scratch_.path() / "locked", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error_);
    scratch_.remove();
  }
  std::filesystem::path dir() const { return scratch_.path(); }
  ScratchDir scratch_;
  std::error_code error_;
};

// A board file that is a directory, missing or unreadable gives no bytes and a reason the
// sysop can act on, and never an exception.
TEST_F(BoardFilesTest, FilesThatCannotBeReadSayWhy) {
  std::filesystem::create_directory(dir() / "USERS");
  write_bytes(dir() / "locked", "secret");
  std::filesystem::permissions(dir() / "locked", std::filesystem::perms::none);
  write_bytes(dir() / "PCBOARD.DAT", "x\r\n");
  // Root can read a file whatever its permission bits, so under that account the locked file is
  // expected to be readable.
  const struct {
    const char* name;
    const char* problem;
  } cases[] = {
      {"USERS", "a directory, not a file"},
      {"MISSING", "no such file"},
      {"locked", geteuid() == 0 ? "" : "Permission denied"},
      {"PCBOARD.DAT", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path path = dir() / c.name;
    EXPECT_EQ(read_problem(path), c.problem);
    // Ties the two helpers together: bytes are returned exactly when read_problem has nothing to
    // say.
    EXPECT_EQ(read_bytes(path).has_value(), std::string(c.problem).empty());
  }
  EXPECT_EQ(cannot_read_message(dir() / "MISSING"),
            "cannot read " + (dir() / "MISSING").string() + ": no such file (run init first)");
  EXPECT_EQ(cannot_read_message(dir() / "USERS"),
            "cannot read " + (dir() / "USERS").string() + ": a directory, not a file");
}

TEST_F(BoardFilesTest, ReadsWholeFilesLargerThanOneChunk) {
  // Larger than the 8192-byte chunk and not a multiple of it, so both the repeated reads and the
  // short last one are covered.
  std::string big(100000, 'b');
  // A zero byte in the middle would cut the content short if it were handled as a C string.
  big[54321] = '\0';
  ASSERT_TRUE(write_bytes(dir() / "BIG", big));
  EXPECT_EQ(read_bytes(dir() / "BIG"), big);
}

TEST_F(BoardFilesTest, BoardFilesAreFoundWithoutRegardToCase) {
  write_bytes(dir() / "users", "lower");
  // These two names need a host file system that tells case apart; otherwise the second write
  // would replace the first.
  write_bytes(dir() / "PCBOARD.DAT", "exact");
  write_bytes(dir() / "pcboard.dat", "other");
  EXPECT_EQ(board_path(dir(), "USERS"), dir() / "users");
  EXPECT_EQ(board_path(dir(), "PCBOARD.DAT"), dir() / "PCBOARD.DAT");  // exact match first
  EXPECT_EQ(board_path(dir(), "CALLER"), dir() / "CALLER");            // none: the name given
}

TEST_F(BoardFilesTest, TheCallersPasswordsAreForTheBoardsOwnerAlone) {
  ASSERT_EQ(init_board(dir()), 0);
  using std::filesystem::perms;
  const perms group_or_others = perms::group_all | perms::others_all;
  // No bit for group or others may be set, whatever the umask of the account running the test.
  EXPECT_EQ(std::filesystem::status(dir() / "USERS").permissions() & group_or_others, perms::none);
  EXPECT_NE(std::filesystem::status(dir() / "USERS").permissions() & perms::owner_write,
            perms::none);
}

TEST_F(BoardFilesTest, UserAddWritesTheLowerCaseUsersFileOfABoard) {
  ASSERT_EQ(init_board(dir()), 0);
  // Leaves the board with a lower-case name alone, so add_user must find the file without regard
  // to case.
  std::filesystem::rename(dir() / "USERS", dir() / "users");
  std::size_t before = read_bytes(dir() / "users")->size();
  NewUser user;
  user.name = "ANN READER";
  EXPECT_EQ(add_user(dir(), user), 0);
  // Growth by exactly one record shows that the existing records were kept and one was added.
  EXPECT_EQ(read_bytes(dir() / "users")->size(), before + kUserRecordSize);
  // A second file in capitals would be the exact match for board_path and would hide the
  // lower-case one from later lookups.
  EXPECT_FALSE(std::filesystem::exists(dir() / "USERS"));
}

}  // namespace

}  // namespace yarnloom_board
