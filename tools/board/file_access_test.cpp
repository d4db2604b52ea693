/*
 * Sets real modes on a file in a scratch directory and asks about accounts that are only made up,
 * so no second user has to exist. SetUp prepares the directory and the file and notes the file's
 * owner and group; account() then builds the owner, a group member or a stranger from the ids it
 * is given. The answers are compared as whole texts, in which the account is called bbs.
 */
#include "tools/board/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos/host_files_test_support.h"
#include "tools/board/board_files.h"

namespace yarnloom_board {

namespace {

// These ids must differ from the file's owner and group; otherwise a stranger would be judged by
// the owner's or the group's bits.
constexpr uid_t kSomeoneElse = 64123;
constexpr gid_t kNoSharedGroup = 64124;

class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.make("file-access-"));
    // With 0755 a stranger may enter the directory but not create files in it, which the tests for
    // missing files start from.
    std::filesystem::permissions(dir(), std::filesystem::perms(0755));
    ASSERT_TRUE(write_bytes(file(), "records"));
    struct stat st {};
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    owner_ = st.st_uid;
    group_ = st.st_gid;
    if (owner_ == 0) {
      // Root is let through everything: give the file to an ordinary account.
      owner_ = kSomeoneElse - 1;
      // With owner 0, the owner's cases would pass as root without a look at the bits. Uid 64122
      // makes them count, and it still differs from kSomeoneElse.
      ASSERT_EQ(chown(file().c_str(), owner_, group_), 0);
    }
  }
  std::filesystem::path dir() const { return scratch_.path(); }
  std::filesystem::path file() const { return dir() / "USERS"; }
  Account account(uid_t uid, gid_t group) const { return {"bbs", uid, {group}}; }

  ScratchDir scratch_;
  uid_t owner_ = 0;
  gid_t group_ = 0;
};

// The owner's bits for the owner, the group's for a member, the others' for the rest, as the
// kernel decides; only the bits of the class the account falls in count.
TEST_F(FileAccessTest, TheClassOfTheAccountDecides) {
  // In the 0640 rows a member has 4: a read asks for 4 and passes, while a read-write use asks for
  // 6, fails, and is then found readable.
  const struct {
    const char* what;
    mode_t mode;
    bool owner, member;  // which account asks
    FileUse use;
    const char* problem;
  } cases[] = {
      {"owner may", 0600, true, false, FileUse::kReadWrite, ""},
      {"owner's bits only, even when others may", 0066, true, false, FileUse::kRead,
       "not readable for bbs"},
      {"group member reads", 0640, false, true, FileUse::kRead, ""},
      {"group member cannot write", 0640, false, true, FileUse::kReadWrite,
       "readable but not writable for bbs"},
      {"others", 0600, false, false, FileUse::kReadWrite, "neither readable nor writable for bbs"},
      {"others may write only", 0602, false, false, FileUse::kWrite, ""},
      {"others may not write", 0604, false, false, FileUse::kWrite, "not writable for bbs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::permissions(file(), std::filesystem::perms(c.mode));
    Account who = account(c.owner ? owner_ : kSomeoneElse, c.member ? group_ : kNoSharedGroup);
    EXPECT_EQ(access_problem(file(), c.use, who), c.problem);
  }
}

TEST_F(FileAccessTest, DirectoriesOnTheWayAndMissingFiles) {
  Account other = account(kSomeoneElse, kNoSharedGroup);
  std::filesystem::permissions(file(), std::filesystem::perms(0666));
  EXPECT_EQ(access_problem(dir() / "NEW", FileUse::kRead, other), "missing");
  // Mode 0755 gives others 5, and creating needs 3; only the search bit is in both, so it is
  // refused.
  EXPECT_EQ(access_problem(dir() / "NEW", FileUse::kWrite, other),
            "missing, and bbs cannot create it in " + dir().string());
  EXPECT_EQ(directory_write_problem(dir(), other), "not writable for bbs");
  std::filesystem::permissions(dir(), std::filesystem::perms(0777));
  EXPECT_EQ(access_problem(dir() / "NEW", FileUse::kWrite, other), "");
  EXPECT_EQ(directory_write_problem(dir(), other), "");

  // The file itself is still 0666, but others now have 0 on its directory, so the walk stops there
  // and the file's mode is never looked at.
  std::filesystem::permissions(dir(), std::filesystem::perms(0700));
  EXPECT_EQ(access_problem(file(), FileUse::kRead, other),
            dir().string() + " cannot be entered by bbs");
  EXPECT_EQ(directory_enter_problem(dir(), other), dir().string() + " cannot be entered by bbs");
  // Opens the directory again, or the next check would report it instead of SUB.
  std::filesystem::permissions(dir(), std::filesystem::perms(0755));

  std::filesystem::create_directory(dir() / "SUB");
  EXPECT_EQ(access_problem(dir() / "SUB", FileUse::kRead, other), "a directory, not a file");
}

TEST_F(FileAccessTest, RootIsRefusedNothing) {
  std::filesystem::permissions(file(), std::filesystem::perms::none);
  // Uid 0 passes although no bit is set, because neither reading nor writing asks for the execute
  // bit.
  EXPECT_EQ(access_problem(file(), FileUse::kReadWrite, account(0, 0)), "");
}

}  // namespace

}  // namespace yarnloom_board
