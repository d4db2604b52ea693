/*
 * Checks the field encodings on small tables: how a text, flag, word or date is stored in bytes
 * and what the kit shows for it. The byte counts are built with mbf_double_of and then decoded, so
 * those tests exercise encoder and decoder together.
 */
#include "kit/board/pcboard_fields.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kit/util/numbers.h"

namespace lintel {

namespace {

TEST(FixedFieldTest, FillsWithBlanksAndCuts) {
  struct Case {
    const char* text;
    const char* expected;  // the 5 bytes
  } cases[] = {
      {"", "     "},
      {"ab", "ab   "},
      {"Local", "Local"},
      {"1234567", "12345"},
  };
  for (const Case& c : cases) {
    // The x bytes prove that padding overwrites what the field held before.
    char bytes[5] = {'x', 'x', 'x', 'x', 'x'};
    fixed_field(bytes, c.text);
    EXPECT_EQ(std::string_view(bytes, 5), c.expected) << c.text;
  }
}

TEST(FixedTextTest, TrimmedDropsTrailingControlsAndBlanks) {
  FixedText<6> f;
  // Copied by count because a NUL sits inside; trimming works back from the end to the B.
  std::memcpy(f.bytes, "AB \0\r ", 6);
  EXPECT_EQ(f.trimmed(), "AB");
  f.set(" C");
  EXPECT_EQ(f.raw(), std::string_view(" C    "));
  EXPECT_EQ(f.trimmed(), " C");
}

TEST(FlagTextTest, OnlyTheFirstCharacterCounts) {
  FlagText f;
  struct Case {
    const char* bytes;
    bool on;
  } cases[] = {{"-1", true}, {"-0", true}, {" 0", false}, {"0-", false}, {"Y ", false}};
  for (const Case& c : cases) {
    std::memcpy(f.bytes, c.bytes, 2);
    EXPECT_EQ(flag_is_on(f), c.on) << c.bytes;
  }
  set_flag(f, false);
  EXPECT_EQ(f.raw(), " 0");
  set_flag(f, true);
  EXPECT_EQ(f.raw(), "-1");
}

TEST(Word16FieldTest, LittleEndianSignedAndUnsigned) {
  // The low byte comes first: '-' is 45 and '1' is 49, so the word is 49 * 256 + 45 = 12589.
  Word16Field w{{'-', '1'}};
  EXPECT_EQ(w.word(), 12589);
  Word16Field blanks{{' ', ' '}};
  EXPECT_EQ(blanks.word(), 8224);
  // -2 is 0xFFFE as a word, stored as FE then FF.
  w.set_int16(-2);
  EXPECT_EQ(w.bytes[0], 0xFE);
  EXPECT_EQ(w.bytes[1], 0xFF);
  EXPECT_EQ(w.int16(), -2);
  EXPECT_EQ(w.word(), 65534);
}

TEST(YymmddDisplayTest, ReadsMonthDayYear) {
  EXPECT_EQ(yymmdd_display("910401"), "04-01-91");
  EXPECT_EQ(yymmdd_display("000000"), "00-00-00");
  EXPECT_EQ(yymmdd_display("9104"), "04--91");
  EXPECT_EQ(yymmdd_display(""), "--");
}

// -1500 / 1024 is about -1.46 and shows as -1k, not -2k. The largest value gives "2097151k", which
// exactly fills the 8 characters.
TEST(KbytesTextTest, DividesBy1024TowardZero) {
  struct Case {
    std::int32_t bytes;
    const char* expected;
  } cases[] = {
      {0, "0k"},
      {1023, "0k"},
      {1024, "1k"},
      {150000, "146k"},
      {-2048, "-2k"},
      {-1500, "-1k"},
      {2147483647, "2097151k"},
  };
  for (const Case& c : cases) EXPECT_EQ(kbytes_text(mbf_double_of(c.bytes)), c.expected) << c.bytes;
}

TEST(MbfDoubleOfTest, RoundTripsThroughTheKitsDecoder) {
  // 0 takes the early return, powers of two such as 1048576 have a zero fraction, and 2147483647
  // has all 31 bits set.
  for (std::int32_t v : {0, 1, 2, 3, 100, 150000, 1048576, -7, 2147483647, -2147483647}) {
    EXPECT_EQ(mbf_double_long(mbf_double_of(v).span()), v) << v;
  }
}

}  // namespace

}  // namespace lintel
