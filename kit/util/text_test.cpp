/*
 * Checks that Text cuts at its capacity, reads zero outside its length, and keeps bytes as given.
 */
#include "kit/util/text.h"

#include <gtest/gtest.h>

namespace lintel {

TEST(Text, AssignmentAndConcatenationCutAtCapacity) {
  Text<5> t("abcdefgh");
  EXPECT_EQ(t, "abcde");
  // The sum is a 255-wide text holding "xyz123"; only the assignment cuts it to 5.
  t = Text<3>("xy") + "z123";
  EXPECT_EQ(t, "xyz12");
  t.clear();
  t += "ab";
  t += 'c';
  t += Text<10>("defg");
  EXPECT_EQ(t, "abcde");
  EXPECT_TRUE(t.full());
}

TEST(Text, PositionsBeyondTheEndReadAsZero) {
  Text<10> t("N");
  EXPECT_EQ(t.at(1), 'N');
  EXPECT_EQ(t.at(2), 0);
  EXPECT_EQ(t.at(0), 0);
  EXPECT_EQ(t[5], 0);
}

TEST(Text, EraseInsertFind) {
  Text<6> t("abcdef");
  t.erase(1, 2);
  EXPECT_EQ(t, "adef");
  t.insert(1, "XYZ");
  EXPECT_EQ(t, "aXYZde");  // the tail that no longer fits is cut
  EXPECT_EQ(t.find("YZ"), 3u);
  EXPECT_EQ(t.find("Q"), 0u);
}

TEST(Text, BytesAreKeptUnchanged) {
  // The explicit length carries the zero byte in, where a plain string would stop.
  Text<4> t(std::string_view("\xE1\x00\xFF", 3));
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], 0xE1);
  EXPECT_EQ(t[1], 0x00);
  EXPECT_EQ(t[2], 0xFF);
}

}  // namespace lintel
