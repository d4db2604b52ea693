/*
 * Checks which bytes caller text loses and which tokens still expand, through two helpers that
 * wrap the in-place functions so that cases compare as plain strings.
 */
#include "kit/console/caller_text.h"

#include <string>
#include <string_view>

#include "kit/board/call_info.h"
#include "kit/console/console_test_fixture.h"

namespace lintel {

namespace {

using CallerTextTest = ConsoleFixture;

std::string dropped(std::string_view s) {
  Text<255> t(s);
  drop_raw_controls(t);
  return t.str();
}

std::string made_ready(std::string_view s) {
  Text<255> t(s);
  expand_caller_text(t);
  return t.str();
}

// Some literals are split because a hex escape would swallow a following c or d as another digit;
// the explicit length 7 keeps the NUL from ending its string.
TEST_F(CallerTextTest, RawControlBytesAreDroppedAndTextStays) {
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"a faked screen", "Tale\x1b[2J\x1b[1;1HPassword:", "Tale[2J[1;1HPassword:"},
      {"a terminal reprogrammed",
       "\x1b]0;owned\x07\x1b"
       "c\x1b[?25l",
       "]0;ownedc[?25l"},
      {"text overwritten", "Nice\rRude\b\b\b\bX\x0b\x0cY\nZ", "NiceRudeXYZ"},
      {"NUL, bell and the end mark",
       std::string("a\0b\x07"
                   "c\x1a"
                   "d",
                   7),
       "abcd"},
      {"the tab is plain text", "Chapter\t1", "Chapter\t1"},
      {"CP437 glyphs and DEL are text", "\xc9\xcd\xbb \x9b\xff \x7f", "\xc9\xcd\xbb \x9b\xff \x7f"},
  };
  for (const auto& c : cases) EXPECT_EQ(dropped(c.text), c.shown) << c.name;

  // Starting at 1 gives 255 bytes, exactly what the text holds; the tab survives first, then the
  // space at 20h.
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  std::string text = dropped(every_byte);
  EXPECT_EQ(text.size(), 255u - 30u);  // 01h to 1Fh but the tab
  EXPECT_EQ(text.substr(0, 2), "\t ");
}

// Without its ESC the caller's own [31m stays as plain characters, while $RED$ and @X1F, expanded
// afterwards, bring real sequences; $PLAY$ yields nothing here.
TEST_F(CallerTextTest, TokensStillColourAndNameTheReaderAfterTheBytesAreDropped) {
  output_state.graphics = true;
  call_info.caller_name = "JOHN SMITH";
  call_info.start_directory = "/srv/doors";
  EXPECT_EQ(made_ready("\x1b[31m$RED$Hi @USER@@X1F!\r$PLAY$"),
            "[31m\x1b[0;1;31mHi JOHN SMITH\x1b[0;1;44m!");
  // A token split by a control byte is joined, and then expanded like any other.
  EXPECT_EQ(made_ready("$YEL\x1bLOW$x"), "\x1b[0;1;33mx");
}

}  // namespace

}  // namespace lintel
