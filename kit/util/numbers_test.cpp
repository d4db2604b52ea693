/*
 * Checks the number conversions, largely with tables of inputs and expected results. The rows
 * gather round the edges: the 8- and 10-character cuts, the 16- and 32-bit limits, the sign, and
 * the zero exponent. MBF values are written as raw bytes, lowest mantissa byte first and exponent
 * last, as the decoders take them.
 */
#include "kit/util/numbers.h"

#include <gtest/gtest.h>

#include <array>

namespace lintel {

namespace {

TEST(Numbers, NumberTexts) {
  EXPECT_EQ(int_text(0), "0");
  EXPECT_EQ(int_text(-32768), "-32768");
  EXPECT_EQ(int_text(32767), "32767");
  EXPECT_EQ(word_text(65535), "65535");
  EXPECT_EQ(long_text(12345678), "12345678");
  EXPECT_EQ(long_text(123456789), "12345678");
  // The sign takes one of the 8 characters, so -1234567 just fits while -12345678 loses its last
  // digit.
  EXPECT_EQ(long_text(-1234567), "-1234567");
  EXPECT_EQ(long_text(-12345678), "-1234567");
  EXPECT_EQ(long_text(INT32_MIN), "-2147483");
}

TEST(Numbers, HexWordIsFourUpperCaseDigits) {
  EXPECT_EQ(hex_word(255), "00FF");
  EXPECT_EQ(hex_word(0), "0000");
  EXPECT_EQ(hex_word(0x0A3F), "0A3F");
  EXPECT_EQ(hex_word(0xFFFF), "FFFF");
}

TEST(Numbers, CommaText) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"999", "999"},
      {"1000", "1,000"},
      {"1000k", "1,000k"},
      {"999k", "999k"},
      {"1234567", "1,234,567"},
      {"12345k", "12,345k"},
      // The minus sign counts as a character.
      {"-12", "-12"},
      {"-123", "-,123"},
      {"-1234", "-1,234"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(comma_text(in), out) << in;
  // Commas that no longer fit are cut off the end.
  Text<128> full(std::string(128, '9'));
  // 128 digits are 42 groups of three and 2 over, so the first comma stands after two digits. Each
  // comma put into the full text pushes its last character out.
  Text<128> grouped = comma_text(full);
  EXPECT_EQ(grouped.size(), 128u);
  EXPECT_EQ(grouped.view().substr(0, 6), "99,999");
}

TEST(Numbers, DigitsValueCollectsDigitsOnly) {
  // The limit applies to the value, not to the number of digits, so a long run of leading zeros
  // still gives 7.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"", 0},
      {"abc", 0},
      {"1,234", 1234},
      {"-5", 5},
      {"12a3", 123},
      {" 42 ", 42},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"99999999999", 0},  // eleven 9s
      {"0000000000000000000007", 7},
  };
  for (const auto& [in, value] : cases) EXPECT_EQ(digits_value(in), value) << in;
}

TEST(Numbers, DigitsIntAndWordKeepTheLow16Bits) {
  EXPECT_EQ(digits_int("32767"), 32767);
  EXPECT_EQ(digits_int("32768"), -32768);
  // 65537 is 65536 + 1, and only the 1 is left in the low 16 bits.
  EXPECT_EQ(digits_int("65537"), 1);
  EXPECT_EQ(digits_word("65535"), 65535);
  EXPECT_EQ(digits_word("65536"), 0);
  // The minus sign is skipped like any other non-digit, so nothing wraps to 65529.
  EXPECT_EQ(digits_word("-7"), 7);
}

using Single = std::array<std::uint8_t, 4>;
using Double = std::array<std::uint8_t, 8>;

TEST(Numbers, MbfSingle) {
  struct Case {
    Single bytes;
    std::int32_t whole;
    const char* text;
  };
  // Exponent 0x81 stands for 2^0, and each step up doubles. In the -2.5 row, 0xA0 is the sign bit
  // plus 0x20, a fraction of 1/4, and 0x82 gives 1.25 x 2.
  const Case cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, 0, "0"},
      {{0x12, 0x34, 0xD6, 0x00}, 0, "0"},  // exponent 0 is zero whatever the mantissa
      {{0x00, 0x00, 0x00, 0x81}, 1, "1"},
      {{0x00, 0x00, 0x80, 0x81}, -1, "-1"},
      {{0x00, 0x00, 0x00, 0x80}, 0, "1"},        // 0.5
      {{0x00, 0x00, 0x00, 0x7F}, 0, "0"},        // 0.25
      {{0x00, 0x00, 0xA0, 0x82}, -2, "-3"},      // -2.5
      {{0x00, 0x50, 0x1A, 0x8B}, 1234, "1235"},  // 1234.5
      {{0xE1, 0xFA, 0x47, 0x87}, 99, "100"},     // 99.99
      {{0xFF, 0xFF, 0x7F, 0x9F}, 2147483520, "2147483520"},
      {{0xFF, 0xFF, 0xFF, 0x9F}, -2147483520, "-214748352"},
      {{0x00, 0x00, 0x00, 0xA0}, 0, "2147483648"},  // 2^31: out of range
      {{0x00, 0x00, 0x80, 0xA0}, 0, "-214748364"},  // -2^31: below -2147483646
      {{0xF9, 0x02, 0x15, 0xA2}, 0, "1000000000"},  // 1e10, cut to 10 characters
  };
  for (const Case& c : cases) {
    // Both decoders read the same bytes, so a row shows where they part: this one truncates and
    // gives 0 out of range, the text rounds and is cut at 10 characters, sign included.
    EXPECT_EQ(mbf_single_long(c.bytes), c.whole) << c.text;
    EXPECT_EQ(mbf_single_text(c.bytes), c.text);
  }
}

TEST(Numbers, MbfDouble) {
  struct Case {
    Double bytes;
    std::int32_t whole;
  };
  // The INT32_MAX row at 0x9F needs 31 significant bits, more than the 24 of a single. The last
  // row is 2^126, far beyond the range.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0x00}, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0x81}, 1},
      {{0, 0, 0, 0, 0, 0, 0xC0, 0x81}, -1},  // -1.5 truncates toward zero
      {{0, 0, 0, 0xA0, 0xA2, 0x79, 0x6B, 0x9B}, 123456789},
      {{0, 0, 0, 0, 0x0C, 0x24, 0x74, 0x94}, 1000000},  // 1000000.75
      {{0, 0, 0, 0xFE, 0xFF, 0xFF, 0x7F, 0x9F}, INT32_MAX},
      {{0, 0, 0, 0, 0, 0, 0x80, 0xA0}, INT32_MIN},
      {{0, 0, 0, 0, 0x5E, 0xD0, 0x32, 0xA0}, INT32_MAX},  // 3e9: held at the end of the range
      {{0, 0, 0, 0, 0x5E, 0xD0, 0xB2, 0xA0}, INT32_MIN},  // -3e9
      {{0, 0, 0, 0, 0, 0, 0, 0xFF}, INT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(mbf_double_long(c.bytes), c.whole);
}

}  // namespace

}  // namespace lintel
