/*
 * Checks trimming, upper-casing, padding and replacing at their limits: bytes just outside the
 * affected ranges, widths past either end, and the tenth replacement.
 */
#include "kit/util/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace lintel {

namespace {

TEST(Strings, TrimRemovesControlCharactersAndBlanksOnly) {
  // The length is explicit because a plain string would end at the zero byte; the 11th byte is the
  // literal's own terminator, trimmed as a control character.
  Text<20> t(std::string_view(" \t\0x y\r\n \x1F", 11));
  trim_trailing(t);
  EXPECT_EQ(t, std::string_view(" \t\0x y", 6));
  trim_leading(t);
  EXPECT_EQ(t, "x y");
  // Split in two because "\xFFa" would be read as a single hex escape.
  Text<20> kept(
      "\xFF"
      "a!\x7F");  // 7Fh and 255 are not blanks
  trim_leading(kept);
  trim_trailing(kept);
  EXPECT_EQ(kept,
            "\xFF"
            "a!\x7F");
  Text<5> blank("   ");
  trim_trailing(blank);
  EXPECT_TRUE(blank.empty());
}

TEST(Strings, UpperCaseChangesOnlyAToZ) {
  // The backquote and "{" are the direct neighbours of a to z.
  Text<30> t("abc xyz {}`@ \x84\x81 Q1");
  upper_case(t);
  EXPECT_EQ(t, "ABC XYZ {}`@ \x84\x81 Q1");
}

TEST(Strings, PadTextIsExactlyTheWidth) {
  EXPECT_EQ(pad_text("ABC", 5), "ABC  ");
  EXPECT_EQ(pad_text("ABCDEFGHIJ", 4), "ABCD");
  EXPECT_EQ(pad_text("ABC", 3), "ABC");
  EXPECT_EQ(pad_text("", 2), "  ");
  EXPECT_EQ(pad_text("ABC", 0), "");
  EXPECT_EQ(pad_text("ABC", -3), "");
  EXPECT_EQ(pad_text("ABC", 200), "ABC" + std::string(77, ' '));
  std::string eighty(80, 'x');
  EXPECT_EQ(pad_text(Text<80>(eighty), 80), eighty);
  // The argument is already cut to 80 characters before pad_text cuts it to 62.
  EXPECT_EQ(pad_text(Text<80>(std::string(90, 'y')), 62), std::string(62, 'y'));
}

TEST(Strings, ReplaceTextReplacesAtMostTenTimesFromTheStart) {
  Text<255> twelve("a-a-a-a-a-a-a-a-a-a-a-a");
  replace_text(twelve, "a", "b");
  EXPECT_EQ(twelve, "b-b-b-b-b-b-b-b-b-b-a-a");

  Text<255> grows("x");
  // Each round adds one character net, so ten rounds turn 1 into 11.
  replace_text(grows, "x", "xx");  // found again at the start each time
  EXPECT_EQ(grows, "xxxxxxxxxxx");

  Text<255> token("Hello $FIRST$, bye $FIRST$");
  replace_text(token, "$FIRST$", "Ann");
  EXPECT_EQ(token, "Hello Ann, bye Ann");

  Text<255> none("abc");
  replace_text(none, "", "X");
  replace_text(none, "zz", "X");
  EXPECT_EQ(none, "abc");
}

TEST(Strings, ReplaceTextInANarrowTextIsCutToItsWidth) {
  Text<8> t("ab");
  // The work copy holds all 10 characters; the cut to 8 comes only when it is assigned back.
  replace_text(t, "b", "123456789");
  EXPECT_EQ(t, "a1234567");
}

TEST(Strings, CharPosAndBitsSet) {
  EXPECT_EQ(char_pos('c', "abcabc"), 3u);
  EXPECT_EQ(char_pos('z', "abc"), 0u);
  EXPECT_EQ(char_pos('a', ""), 0u);
  EXPECT_TRUE(bits_set(0x81, 0x01));
  EXPECT_FALSE(bits_set(0xF0, 0x0F));
}

}  // namespace

}  // namespace lintel
