#include "tools/board/board_users.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "kit/board/pcboard_users.h"
#include "kit/util/fresh_kit_test_support.h"
#include "kit/util/numbers.h"
#include "platform/dos_files.h"
#include "platform/host_files_test_support.h"
#include "tools/board/board_files.h"
#include "tools/board/sample_board.h"

namespace {

class BoardUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_whole_kit_for_test();
    platform_dos_files_reset();
    ASSERT_TRUE(scratch_.make("board-users-"));
    ASSERT_EQ(init_board(scratch_.path()), 0);
    users_ = board_path(scratch_.path(), kUsersName).string();
  }
  void TearDown() override { reset_whole_kit_for_test(); }

  ScratchDir scratch_;
  std::string users_;
};

TEST_F(BoardUsersTest, AddedCallerIsReadByTheDoorAsGiven) {
  std::string before = *read_bytes(users_);
  NewUser user;
  user.name = "ADA LOVELACE";
  user.level = 40;
  user.city = "LONDON, UK";
  user.home_phone = "555-0142";
  user.expert = true;
  user.page_length = 40;
  user.expires = "920101";
  user.expired_level = 15;
  ASSERT_EQ(add_user(scratch_.path(), user), 0);

  std::string after = *read_bytes(users_);
  ASSERT_EQ(after.size(), before.size() + kUserRecordSize);
  EXPECT_EQ(after.substr(0, before.size()), before) << "the other records are left alone";

  UserRecord u{};
  ASSERT_EQ(read_users_record(users_, 5, u).status, RecordReadResult::kOk);
  EXPECT_EQ(u.name.trimmed(), "ADA LOVELACE");
  EXPECT_EQ(u.city.trimmed(), "LONDON, UK");
  EXPECT_EQ(u.home_phone.trimmed(), "555-0142");
  EXPECT_EQ(u.expert, 'Y');
  EXPECT_EQ(u.page_length, 40);
  EXPECT_EQ(u.scratch_number, 6);  // after the five sample callers
  EXPECT_EQ(effective_security_of(u, true, 19911231), 40);
  EXPECT_EQ(effective_security_of(u, true, 19920102), 15);
  EXPECT_EQ(mbf_double_long(u.bytes_today.span()), 0);

  std::vector<UserRecord> users = users_of(after);
  EXPECT_EQ(find_user(users, "ada lovelace"), 6);
}

// A new caller with the defaults but for these fields.
NewUser caller(std::string name, std::string city = "", std::string expires = "000000") {
  NewUser user;
  user.name = std::move(name);
  user.city = std::move(city);
  user.expires = std::move(expires);
  return user;
}

TEST_F(BoardUsersTest, CallersThatCannotBeAddedChangeNothing) {
  struct Case {
    NewUser user;
    const char* problem;
  } cases[] = {
      {caller(""), "a caller needs a name"},
      {caller(" LEADING"), "a name cannot begin with a blank"},
      {caller("JOHN DOE"), "JOHN DOE is a caller already"},
      {caller("A NAME OF TWENTY-SIX CHARS"), "name is longer than 25 characters"},
      {caller("NEW", "A\x1b[2JCITY"), "city holds control characters"},
      {caller("NEW", "", "1992-1"), "the expiry date must be YYMMDD (000000 for never)"},
  };
  std::vector<UserRecord> users = users_of(*read_bytes(users_));
  std::string before = *read_bytes(users_);
  for (const Case& c : cases) {
    EXPECT_EQ(new_user_problem(c.user, users), c.problem) << c.user.name;
    EXPECT_EQ(add_user(scratch_.path(), c.user), 1) << c.user.name;
  }
  EXPECT_EQ(read_bytes(users_), before);

  // A USERS file that is not whole records is not appended to.
  write_bytes(users_, before + "partial");
  EXPECT_EQ(add_user(scratch_.path(), caller("NEW")), 1);
  EXPECT_EQ(read_bytes(users_), before + "partial");
}

}  // namespace
