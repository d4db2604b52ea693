/*
 * Checks which security level applies once an expiration date is weighed, how the record number
 * becomes an index, how many download kilobytes are left, and how user records are read and saved.
 * The arithmetic tests work on memory alone, on a record built for the case or on the kit's
 * globals after a reset. The file tests write a USERS file whose records are filled with A, B and
 * C, so the first byte of a name tells which record came back.
 */
#include "kit/board/pcboard_users.h"

#include <gtest/gtest.h>

#include "kit/board/pcboard_sys.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace {

UserRecord user_with(std::uint8_t security, std::string_view expires, std::uint8_t expired) {
  UserRecord u{};
  u.security = security;
  u.expiration_date.set(expires);
  u.expired_security = expired;
  return u;
}

TEST(EffectiveSecurityTest, ExpirationAppliesOnlyWhenSwitchedOnAndPassed) {
  struct Case {
    std::string_view expires;
    bool apply;
    std::int32_t today;
    std::int16_t expected;
  } cases[] = {
      {"911231", true, 19920101, 10},   // expired
      {"911231", false, 19920101, 50},  // the board does not apply expiration dates
      {"920101", true, 19920101, 50},   // expires today: not yet
      {"920102", true, 19920101, 50},
      {"000000", true, 19920101, 50},  // no expiration
      {"011231", true, 19920101, 50},  // a first '0' means none, whatever follows
      {"011231", true, 20260101, 50},
      // Two-digit years take their century: 80-99 are 19xx, 00-79 are 20xx.
      {"991231", true, 20000101, 10},
      {"991231", true, 20261226, 10},
      {"900101", true, 20260101, 10},
      {"800101", true, 19991231, 10},
      {"251231", true, 20261226, 10},
      {"271231", true, 20261226, 50},
      {"791231", true, 20261226, 50},
      {"261226", true, 20261226, 50},  // expires today: not yet
      {"261225", true, 20261226, 10},
      {"261225", true, 19991231, 50},
      // A field nobody set, or one that holds no date, is no expiration.
      {"      ", true, 20261226, 50},
      {std::string_view("\0\0\0\0\0\0", 6), true, 20261226, 50},
      {std::string_view("\0     ", 6), true, 20261226, 50},
      {"9912  ", true, 20261226, 50},
      {"99-12-", true, 20261226, 50},
  };
  // Every record here has security 50 and expired security 10, so an expected 10 means the
  // expiration took effect and 50 means it did not.
  for (const Case& c : cases) {
    EXPECT_EQ(effective_security_of(user_with(50, c.expires, 10), c.apply, c.today), c.expected)
        << "[" << c.expires << "] " << c.today;
  }
}

TEST(UserRecordIndexTest, RecordNumberMinusOneAsWord) {
  reset_whole_kit_for_test();
  pcboard_sys.block.record_number.set(1);
  EXPECT_EQ(user_record_index(), 0);
  // Zero minus one wraps in an unsigned 16-bit word, which gives 65535 and not a negative index.
  pcboard_sys.block.record_number.set(0);
  EXPECT_EQ(user_record_index(), 65535);
  // Text in the field is read as a little-endian number: '-' is 0x2D and '1' is 0x31, so the word
  // is 0x312D, or 12589, and the index is one less.
  std::memcpy(pcboard_sys.block.record_number.bytes, "-1", 2);
  EXPECT_EQ(user_record_index(), 12588);
}

TEST(DownloadKLeftTest, AllowanceExtraAndTodaysBytes) {
  // Extra kilobytes come on top of the allowance: 100 + 20 less the 10 used today (10240 bytes)
  // leaves 110. The result is held to 0 through 65535; 32767 + 65535 is 102302, which would wrap
  // to 36766 in 16 bits. With -32768, the allowance in bytes less 2147483647 is below the 32-bit
  // range, so that case needs a wider calculation.
  struct Case {
    std::int16_t allowance;
    std::uint16_t extra;
    std::int32_t bytes_today;
    std::uint16_t expected;
  } cases[] = {
      {100, 0, 150000, 0},  // (102400 - 150000) / 1024 is negative
      {100, 0, 0, 100},
      {100, 20, 10240, 110},
      {100, 0, 1500, 98},             // 101900 / 1024 truncated
      {32767, 0, 2000000000, 32767},  // unlimited: today's bytes are ignored
      {32767, 65535, 0, 65535},
      {-32768, 0, 2147483647, 0},  // no wrap-around into a large allowance
      {-5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    reset_whole_kit_for_test();
    pcboard_sys.block.download_allowance.set_int16(c.allowance);
    user_record.extra_download_k.set(c.extra);
    user_record.bytes_today = mbf_double_of(c.bytes_today);
    EXPECT_EQ(download_k_left(), c.expected)
        << c.allowance << " " << c.extra << " " << c.bytes_today;
  }
}

}  // namespace

}  // namespace lintel

#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_test_dir.h"

namespace lintel {

namespace {

class UsersFileTest : public PcboardFileTest {};

TEST_F(UsersFileTest, RecordsAndTheirLimits) {
  std::string users;
  for (char c : {'A', 'B', 'C'}) users += std::string(kUserRecordSize, c);
  write_file("USERS", users);
  // The index counts from zero and is tested against the number of whole records, here 1200 / 400
  // = 3. Index 3 therefore gets as far as a read at the very end of the file, which yields no
  // bytes, while index 4 is refused before that.
  struct Case {
    std::uint16_t index;
    RecordReadResult::Status status;
    std::uint16_t bytes_read;
    char first;
  } cases[] = {
      {0, RecordReadResult::kOk, 400, 'A'},    {2, RecordReadResult::kOk, 400, 'C'},
      {3, RecordReadResult::kShortRead, 0, 0},  // equal to the count: passes the bound test
      {4, RecordReadResult::kBeyondEnd, 0, 0}, {65535, RecordReadResult::kBeyondEnd, 0, 0},
  };
  for (const Case& c : cases) {
    // A new zeroed record for each case, so that a failed read must leave the name's first byte at
    // 0 and cannot pass on an earlier case's data.
    UserRecord u{};
    RecordReadResult r = read_users_record(path("USERS"), c.index, u);
    EXPECT_EQ(r.status, c.status) << c.index;
    EXPECT_EQ(r.record_count, 3);
    EXPECT_EQ(r.bytes_read, c.bytes_read) << c.index;
    EXPECT_EQ(u.name.bytes[0], c.first) << c.index;
  }
}

TEST_F(UsersFileTest, ShorterThanOneRecordAndMissing) {
  // One byte short of a record: 399 / 400 counts as no records, yet index 0 equals that count and
  // so is still read, giving 399 bytes.
  write_file("USERS", std::string(399, 'A'));
  UserRecord u{};
  RecordReadResult r = read_users_record(path("USERS"), 0, u);
  EXPECT_EQ(r.status, RecordReadResult::kShortRead);
  EXPECT_EQ(r.record_count, 0);
  EXPECT_EQ(r.bytes_read, 399);
  EXPECT_EQ(read_users_record(path("NOUSERS"), 0, u).status, RecordReadResult::kCantOpen);
}

TEST_F(UsersFileTest, SaveWritesTheRecordBackInPlace) {
  std::string users;
  for (char c : {'A', 'B', 'C'}) users += std::string(kUserRecordSize, c);
  write_file("USERS", users);
  savestr(board_config.users_path, Text<255>(path("USERS")));
  // The record number counts from one, so 2 means index 1, the record filled with B.
  pcboard_sys.block.record_number.set(2);
  load_user_record();
  EXPECT_EQ(user_record.name.bytes[0], 'B');
  user_record.security = 0;  // as a lock-out would
  save_user_record();
  std::string expected = users;
  // The second record starts at byte 400 and its security is byte 107 within it. Comparing the
  // whole file also shows that the neighbouring records and the file's length stay as they were.
  expected[400 + 107] = 0;
  EXPECT_EQ(read_file("USERS"), expected);
}

}  // namespace

}  // namespace lintel
