// Caller-written text (titles, names, story lines) as HTML: its colour tokens and PC colour
// codes become CSS classes, its CP437 bytes their glyphs, and every other byte plain text, so
// nothing a caller wrote becomes markup or script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace yarnloom_board {

// A colour as the door's SGR sequences leave the caller's terminal: ANSI colour numbers.
struct TextColour {
  std::uint8_t foreground = 7;  // 0 to 7
  std::uint8_t background = 0;  // 0 to 7
  bool bold = false;            // the bright foreground
  bool blink = false;

  bool operator==(const TextColour&) const = default;
};

// The classes that style a colour ("f14 b1 blink"); empty for gray on black.
std::string colour_classes(const TextColour& colour);

// The style sheet that gives those classes the PC's sixteen colours.
std::string_view colour_style_sheet();

// & < > " ' as entities, for UTF-8 text put into HTML.
std::string html_escaped(std::string_view utf8);

// Converts lines of one text in turn; a colour carries over from one line to the next, as it
// does on the caller's screen.
class CallerTextHtml {
 public:
  // The HTML of one CP437 line: escaped glyphs inside <span class="..."> for each colour.
  std::string line(std::string_view cp437);

 private:
  void set_colour(const TextColour& colour);
  void apply_sgr(std::string_view parameters);

  TextColour current_;
  TextColour saved_;  // what @X00 remembered and @XFF gives back
  std::string out_;
  bool span_open_ = false;
};

// The same text without its colours, for a page's <title>: glyphs only, escaped.
std::string caller_text_plain(std::string_view cp437);

}  // namespace yarnloom_board
