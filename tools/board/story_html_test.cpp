#include "tools/board/story_html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace yarnloom_board {

namespace {

TEST(StoryHtml, ColoursAndGlyphsOfOneLine) {
  struct Case {
    std::string cp437;
    std::string html;
  } cases[] = {
      {"plain", "plain"},
      {"$RED$red$DEFAULT$ gray", "<span class=\"f9 b0\">red</span> gray"},
      {"$YELLOW$$CYAN$x", "<span class=\"f14 b0\">x</span>"},
      {"$GRAY$x", "x"},
      // Background digit first: white on blue, then blinking yellow on black.
      {"@X1Fa@X8Eb", "<span class=\"f15 b4\">a</span><span class=\"f11 b0 blink\">b</span>"},
      {"@X07x", "x"},
      {"@X04x", "<span class=\"f1 b0\">x</span>"},
      // Invalid codes vanish without a colour; a cut code takes the rest of the line.
      {"@X1Gx@Xa1y", "xy"},
      {"x@X1", "x"},
      // @X00 remembers the colour, @XFF gives it back.
      {"$GREEN$@X00$RED$a@XFFb", "<span class=\"f9 b0\">a</span><span class=\"f10 b0\">b</span>"},
      // Tokens that are not colours stay as written.
      {"@USER@ $3$", "@USER@ $3$"},
      // CP437 glyphs; raw control bytes go, the tab stays.
      {"\x82t\xe9 \xb0\xdb", "\xc3\xa9t\xce\x98 \xe2\x96\x91\xe2\x96\x88"},
      {"a\x1b[2Jb\rc\x07\x0c\td", "a[2Jbc\td"},
      {std::string("a\0b", 3), "ab"},
      {"\x7f", "\xe2\x8c\x82"},
  };
  for (const Case& c : cases) {
    CallerTextHtml html;
    EXPECT_EQ(html.line(c.cp437), c.html) << c.cp437;
  }
}

TEST(StoryHtml, NothingACallerWritesBecomesMarkup) {
  const std::vector<std::string> hostile = {
      "<script>alert(1)</script>", "\"><img src=x onerror=alert(1)>",
      "' onmouseover='alert(1)",   "&lt;b&gt; &amp;",
      "$RED$<b>@X1F</b>",          "]]><!--",
  };
  for (const std::string& text : hostile) {
    CallerTextHtml html;
    std::string out = html.line(text);
    std::string bare;  // the output without the spans the converter itself writes
    for (std::size_t at = 0; at < out.size();) {
      if (out.compare(at, 13, "<span class=\"") == 0) {
        at = out.find("\">", at) + 2;
      } else if (out.compare(at, 7, "</span>") == 0) {
        at += 7;
      } else {
        bare += out[at++];
      }
    }
    EXPECT_EQ(bare.find_first_of("<>\"'"), std::string::npos) << out;
    std::string plain = caller_text_plain(text);
    EXPECT_EQ(plain.find_first_of("<>\"'"), std::string::npos) << plain;
  }
  EXPECT_EQ(caller_text_plain("&<>\"'"), "&amp;&lt;&gt;&quot;&#39;");
}

TEST(StoryHtml, TheColourCarriesOverToTheNextLine) {
  CallerTextHtml html;
  EXPECT_EQ(html.line("$RED$one"), "<span class=\"f9 b0\">one</span>");
  EXPECT_EQ(html.line("two$DEFAULT$"), "<span class=\"f9 b0\">two</span>");
  EXPECT_EQ(html.line("three"), "three");
}

TEST(StoryHtml, ThePlainTextDropsColoursAndControls) {
  EXPECT_EQ(caller_text_plain("$RED$A @X1Ftale\x1b[H\tof \x9b"), "A tale[H of \xc2\xa2");
}

}  // namespace

}  // namespace yarnloom_board
