/*
 * Checks how the graphics flag, the board's default colour and the saved screen attribute decide
 * the sequence a colour call returns. The colour functions read these globals at each call, so a
 * test sets what it needs beforehand. Some tests also compare the current colour, which building a
 * sequence replaces and an early return leaves alone.
 */
#include "kit/console/colours.h"

#include "kit/board/pcboard_dat.h"
#include "kit/console/console_test_fixture.h"
#include "kit/line/sysop_screen.h"

namespace lintel {

namespace {

using ColoursTest = ConsoleFixture;

TEST_F(ColoursTest, NamedColoursWithGraphics) {
  output_state.graphics = true;
  struct Case {
    Text<30> (*colour)();
    std::string_view expected;
  };
  const Case cases[] = {
      {colour_red, "\x1b[0;1;31m"},     {colour_green, "\x1b[0;1;32m"},
      {colour_yellow, "\x1b[0;1;33m"},  {colour_blue, "\x1b[0;1;34m"},
      {colour_magenta, "\x1b[0;1;35m"}, {colour_cyan, "\x1b[0;1;36m"},
      {colour_white, "\x1b[0;1;37m"},   {colour_gray, "\x1b[0m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.colour(), c.expected);
    EXPECT_EQ(output_state.current_colour, c.expected);
  }
  EXPECT_EQ(colour_of_number(0), "\x1b[0m");
}

// Only number 0 consults the board's default; gray is number 8, whose table entry is a plain
// reset.
TEST_F(ColoursTest, TheBoardsDefaultColourIsTheReset) {
  output_state.graphics = true;
  board_config.default_colour = "0;1;44;37";
  EXPECT_EQ(colour_of_number(0), "\x1b[0;1;44;37m");
  EXPECT_EQ(colour_gray(), "\x1b[0m");  // gray keeps its own entry
}

// The stale value shows that an empty result is stored too: number 0 already overwrites it.
TEST_F(ColoursTest, WithoutGraphicsEveryColourIsEmptyAndNothingIsSent) {
  output_state.current_colour = "stale";
  for (std::uint8_t n = 0; n <= 8; ++n) EXPECT_EQ(colour_of_number(n), "") << int(n);
  EXPECT_EQ(output_state.current_colour, "");
  EXPECT_EQ(attribute_colour("@X1F"), "");
  colour_default();
  send_text(colour_cyan() + "Menu");
  EXPECT_EQ(take_sent(), "Menu");
}

// The background digit comes first in the code but last in the sequence: 8E gives 0, then ;1;33
// for E, then ;5 for 8. G computes to 16 and a to 42, both past 15.
TEST_F(ColoursTest, AttributeCodes) {
  output_state.graphics = true;
  struct Case {
    std::string_view code;
    std::string_view expected;
  };
  const Case cases[] = {
      {"@X1F", "\x1b[0;1;44m"},     // white on blue
      {"@X07", "\x1b[0m"},          // the defaults add nothing
      {"@X8E", "\x1b[0;1;33;5m"},   // blinking yellow on black
      {"@X4A", "\x1b[0;1;32;41m"},  // bright green on red
      {"@X70", "\x1b[0;30;47m"},    // black on gray
      {"@X1G", ""},                 // not a hex digit
      {"@Xa1", ""},                 // lower case is not a digit here
      {"@X", ""},                   // digits missing
  };
  for (const Case& c : cases) EXPECT_EQ(attribute_colour(c.code), c.expected) << c.code;
}

TEST_F(ColoursTest, InvalidCodesLeaveTheCurrentColour) {
  output_state.graphics = true;
  colour_red();
  attribute_colour("@X1G");
  EXPECT_EQ(output_state.current_colour, "\x1b[0;1;31m");
}

// 1Eh splits into foreground 14 (;1;33) and background 1 (;44). Setting 07h in between shows that
// @XFF uses the saved value, not the live one.
TEST_F(ColoursTest, X00RemembersTheLocalAttributeAndXFFGivesItBack) {
  output_state.graphics = true;
  colour_red();
  con_set_text_attr(0x1E);  // yellow on blue
  EXPECT_EQ(attribute_colour("@X00"), "");
  EXPECT_EQ(output_state.current_colour, "\x1b[0;1;31m");  // @X00 produces no colour
  con_set_text_attr(0x07);
  EXPECT_EQ(attribute_colour("@XFF"), "\x1b[0;1;33;44m");
  EXPECT_EQ(output_state.current_colour, "\x1b[0;1;33;44m");
}

}  // namespace

}  // namespace lintel
