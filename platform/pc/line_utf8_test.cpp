#include "platform/pc/line_utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(LineUtf8Test, OutputKeepsAsciiAndControlsAndSendsGlyphsAbove7F) {
  std::string out;
  cp437_to_utf8_wire("A\x1B[1m\xB0\xC9\x01", out);
  EXPECT_EQ(out, "A\x1B[1m\u2591\u2554\x01");
}

TEST(LineUtf8Test, InputBecomesCp437) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"abc\r", "abc\r"},
      {"\u00e9", "\x82"},         // é
      {"\u2554", "\xC9"},         // ╔
      {"\u4e2d", "?"},            // no glyph in code page 437
      {"\xC3", ""},               // incomplete: waits for the rest
      {"\xC3x", "?x"},            // broken off
      {"\x80z", "?z"},            // a stray continuation byte
      {"\xF0\x9F\x98\x80", "?"},  // four bytes, no glyph
  };
  for (const Case& c : cases) {
    Utf8Decoder decoder;
    std::string out;
    utf8_wire_to_cp437(decoder, c.in, out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(LineUtf8Test, ACharacterSplitBetweenReadsIsJoined) {
  Utf8Decoder decoder;
  std::string out;
  utf8_wire_to_cp437(decoder, "\xE2\x95", out);
  utf8_wire_to_cp437(decoder, "\x94", out);
  EXPECT_EQ(out, "\xC9");
}

}  // namespace
