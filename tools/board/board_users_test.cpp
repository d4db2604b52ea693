/*
 * Runs the USERS commands on a real file in a scratch directory and compares its contents before
 * and after. The fixture makes a new sample board of five callers for each test, so record
 * positions are known: JOHN DOE is record 2, MARY SMITH 3 and EDDIE EXPERT 4. The tests cover
 * adding, changing in place, refusals that must leave the file as it was, waiting for the lock,
 * and what init_board sets up. A command answers with its exit code, 0 or 1, and what it stored is
 * checked by reading the file again.
 */
#include "tools/board/board_users.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "kit/board/pcboard_users.h"
#include "kit/util/numbers.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/host_files_test_support.h"
#include "tests/support/fresh_kit_test_support.h"
#include "tools/board/board_files.h"
#include "tools/board/sample_board.h"
#include "tools/board/users_lock.h"

namespace yarnloom_board {

using namespace lintel;

namespace {

// One field changed, the rest left alone (designated initializers would leave GCC warning about
// the fields not named).
UserChanges level_change(std::uint8_t level) {
  UserChanges c;
  c.level = level;
  return c;
}
UserChanges city_change(std::string city) {
  UserChanges c;
  c.city = std::move(city);
  return c;
}
UserChanges expiry_change(std::string expires) {
  UserChanges c;
  c.expires = std::move(expires);
  return c;
}
NewUser user_named(std::string name) {
  NewUser u;
  u.name = std::move(name);
  return u;
}

class BoardUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kit and the DOS file layer keep state outside the fixture, so both are reset before a
    // board is made.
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
  // read_users_record counts from 0, so 5 is the sixth record; find_user below counts from 1 and
  // gives 6 for the same one.
  ASSERT_EQ(read_users_record(users_, 5, u).status, RecordReadResult::kOk);
  EXPECT_EQ(u.name.trimmed(), "ADA LOVELACE");
  EXPECT_EQ(u.city.trimmed(), "LONDON, UK");
  EXPECT_EQ(u.home_phone.trimmed(), "555-0142");
  EXPECT_EQ(u.expert, 'Y');
  EXPECT_EQ(u.page_length, 40);
  EXPECT_EQ(u.scratch_number, 6);  // after the five sample callers
  // The expiry date is 920101: the day before it the level is still 40, and the day after it the
  // level is the expired one, 15.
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
  // Each case passes the tests that new_user_problem makes earlier, so it fails for the reason
  // named. The long name has 26 characters, one too many, and 1992-1 has six characters but not
  // six digits.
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
  // One comparison after the loop is enough, since a record added by any of the cases would still
  // be there.
  EXPECT_EQ(read_bytes(users_), before);

  // A USERS file that is not whole records is not appended to.
  write_bytes(users_, before + "partial");
  // NEW is a name that could be added, so it is the leftover bytes that cause the refusal.
  EXPECT_EQ(add_user(scratch_.path(), caller("NEW")), 1);
  EXPECT_EQ(read_bytes(users_), before + "partial");
}

TEST_F(BoardUsersTest, PasswdSetAndRemoveChangeOneRecordInPlace) {
  std::string before = *read_bytes(users_);
  ASSERT_EQ(set_password(scratch_.path(), "JOHN DOE", "WOVEN1"), 0);
  // Every optional is given, so each assignment in change_user is exercised.
  UserChanges changes{
      .level = 25, .city = "YORK, UK", .expires = "991231", .expired_level = 5, .page_length = 40};
  ASSERT_EQ(change_user(scratch_.path(), "MARY SMITH", changes), 0);
  ASSERT_EQ(remove_user(scratch_.path(), "EDDIE EXPERT"), 0);

  std::string after = *read_bytes(users_);
  ASSERT_EQ(after.size(), before.size()) << "no record added, none shifted";
  std::vector<UserRecord> users = users_of(after);
  EXPECT_EQ(users[1].password.trimmed(), "WOVEN1");
  EXPECT_EQ(users[2].security, 25);
  EXPECT_EQ(users[2].city.trimmed(), "YORK, UK");
  EXPECT_EQ(users[2].expiration_date.trimmed(), "991231");
  EXPECT_EQ(users[2].expired_security, 5);
  EXPECT_EQ(users[2].page_length, 40);
  EXPECT_EQ(users[2].password.trimmed(), "CHANGEME") << "set leaves the password alone";
  EXPECT_TRUE(is_removed(users[3]));
  EXPECT_EQ(users[3].name.trimmed(), "EDDIE EXPERT");
  EXPECT_FALSE(is_removed(users[0]));
  std::vector<UserRecord> old = users_of(before);
  // Records 1 and 5 were not named in any command, so they must match byte for byte; this catches
  // a write at a wrong offset.
  for (std::size_t i : {0u, 4u}) {
    EXPECT_EQ(std::memcmp(&old[i], &users[i], kUserRecordSize), 0) << "record " << i + 1;
  }
  // Given a password and a level again, the removed caller is back.
  ASSERT_EQ(set_password(scratch_.path(), "EDDIE EXPERT", "BACK"), 0);
  // The password alone leaves the level at 0, so the caller needs this step as well to be let in.
  ASSERT_EQ(change_user(scratch_.path(), "EDDIE EXPERT", level_change(30)), 0);
  EXPECT_FALSE(is_removed(users_of(*read_bytes(users_))[3]));
}

TEST_F(BoardUsersTest, ChangesThatCannotBeMadeChangeNothing) {
  std::string before = *read_bytes(users_);
  struct Case {
    const char* what;
    // A plain function pointer serves because the lambdas capture nothing; the directory comes in
    // as the argument.
    int (*change)(const std::filesystem::path&);
  } cases[] = {
      {"the sample password",
       [](const std::filesystem::path& d) { return set_password(d, "JOHN DOE", "CHANGEME"); }},
      {"an empty password",
       [](const std::filesystem::path& d) { return set_password(d, "JOHN DOE", ""); }},
      {"a password of 13",
       [](const std::filesystem::path& d) { return set_password(d, "JOHN DOE", "1234567890123"); }},
      {"a password with Esc",
       [](const std::filesystem::path& d) { return set_password(d, "JOHN DOE", "A\x1b[2J"); }},
      {"no such caller",
       [](const std::filesystem::path& d) { return set_password(d, "NOBODY", "SECRET"); }},
      {"set of no such caller",
       [](const std::filesystem::path& d) { return change_user(d, "NOBODY", level_change(9)); }},
      {"a city with Esc",
       [](const std::filesystem::path& d) {
         return change_user(d, "JOHN DOE", city_change("A\x1b[HB"));
       }},
      {"a bad expiry",
       [](const std::filesystem::path& d) {
         return change_user(d, "JOHN DOE", expiry_change("9912"));
       }},
      {"remove no such caller",
       [](const std::filesystem::path& d) { return remove_user(d, "NOBODY"); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.change(scratch_.path()), 1) << c.what;
  EXPECT_EQ(read_bytes(users_), before);

  write_bytes(users_, before + "partial");
  // The name and the password are both acceptable here, so only the partial record can be the
  // cause.
  EXPECT_EQ(set_password(scratch_.path(), "JOHN DOE", "SECRET"), 1);
  EXPECT_EQ(remove_user(scratch_.path(), "JOHN DOE"), 1);
  EXPECT_EQ(read_bytes(users_), before + "partial");
}

TEST_F(BoardUsersTest, EveryChangeWaitsForTheUsersLock) {
  std::string before = *read_bytes(users_);
  struct Case {
    const char* what;
    std::function<int()> change;
  } cases[] = {
      {"passwd", [&] { return set_password(scratch_.path(), "JOHN DOE", "WAITED"); }},
      {"set", [&] { return change_user(scratch_.path(), "JOHN DOE", level_change(99)); }},
      {"remove", [&] { return remove_user(scratch_.path(), "MARY SMITH"); }},
      {"add", [&] { return add_user(scratch_.path(), user_named("LATE")); }},
  };
  for (Case& c : cases) {
    // Read anew each round, because the round before has changed the file.
    std::string held = *read_bytes(users_);
    // An optional, so that the lock can be let go in the middle of the round.
    std::optional<UsersLock> lock(std::in_place, users_);
    ASSERT_GE(lock->fd(), 0);
    // Started on its own thread at once; a deferred task would not run until get(), and wait_for
    // would not report a timeout. The future is destroyed before the lock and its destructor waits
    // for the task, so leaving the round before lock.reset() would hang: the checks in between are
    // EXPECT, not ASSERT.
    std::future<int> result = std::async(std::launch::async, c.change);
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << c.what << " did not wait";
    EXPECT_EQ(read_bytes(users_), held) << c.what;
    // Must come before get(), which would otherwise wait for a task that is itself waiting for
    // this lock.
    lock.reset();
    EXPECT_EQ(result.get(), 0) << c.what;
    EXPECT_NE(read_bytes(users_), held) << c.what;
  }
}

TEST_F(BoardUsersTest, InitMakesUsersReadableByTheBoardsAccountOnlyAndTellsItsPassword) {
  struct stat st {};
  ASSERT_EQ(stat(users_.c_str(), &st), 0);
  // st_mode holds the file type as well, so the mask keeps the permission bits: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second board, because SetUp made the first one before the capture began.
  ScratchDir fresh;
  ASSERT_TRUE(fresh.make("board-users-init-"));
  testing::internal::CaptureStdout();
  ASSERT_EQ(init_board(fresh.path()), 0);
  std::string said = testing::internal::GetCapturedStdout();
  for (const char* wanted : {"SYSOP", "OLIVE OLDCALLER", "the password CHANGEME", "user passwd"}) {
    EXPECT_NE(said.find(wanted), std::string::npos) << wanted << " in: " << said;
  }
}

}  // namespace

}  // namespace yarnloom_board
