#include "tools/board/story_html.h"

#include <array>
#include <cstddef>

#include "kit/console/caller_text.h"
#include "kit/console/colours.h"
#include "platform/screen/cp437.h"

namespace yarnloom_board {

using namespace lintel;

namespace {

struct NamedColourToken {
  std::string_view token;
  std::size_t colour;  // index into kNamedColours
};

constexpr std::array<NamedColourToken, 9> kColourTokens = {{
    {"$DEFAULT$", 0},
    {"$RED$", 1},
    {"$GREEN$", 2},
    {"$YELLOW$", 3},
    {"$BLUE$", 4},
    {"$MAGENTA$", 5},
    {"$CYAN$", 6},
    {"$WHITE$", 7},
    {"$GRAY$", 8},
}};

constexpr std::string_view kAttributeCode = "@X";

// The kit's digit rule: "0" to "9" and "A" to "F" (and ":" to "@"); anything else is out.
int attribute_digit(char c) {
  int value = static_cast<unsigned char>(c) - 48;
  if (value > 9) value -= 7;
  return value >= 0 && value <= 15 ? value : -1;
}

void append_glyph(std::string& out, std::uint8_t byte) {
  char32_t glyph = cp437_to_unicode(byte);
  switch (glyph) {
    case U'&':
      out += "&amp;";
      return;
    case U'<':
      out += "&lt;";
      return;
    case U'>':
      out += "&gt;";
      return;
    case U'"':
      out += "&quot;";
      return;
    case U'\'':
      out += "&#39;";
      return;
    default:
      append_utf8(out, glyph);
  }
}

// Walks a CP437 text: colour changes go to on_colour, the glyphs of the bytes that are text
// (raw control bytes dropped, the tab kept) to on_text, escaped.
template <typename OnColour, typename OnText>
void walk_caller_text(std::string_view text, OnColour on_colour, OnText on_text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::string_view rest = text.substr(at);
    bool token = false;
    for (const NamedColourToken& named : kColourTokens) {
      if (rest.substr(0, named.token.size()) == named.token) {
        on_colour(kNamedColours[named.colour], nullptr);
        at += named.token.size();
        token = true;
        break;
      }
    }
    if (token) continue;
    if (rest.substr(0, kAttributeCode.size()) == kAttributeCode) {
      // A code cut short by the end of the line goes without a colour, as on the door.
      if (rest.size() >= 4) on_colour({}, rest.data() + 2);
      at += std::min<std::size_t>(rest.size(), 4);
      continue;
    }
    auto byte = static_cast<std::uint8_t>(text[at++]);
    if (byte == '\t') {
      on_text(std::string_view("\t"));
    } else if (!is_raw_control(byte)) {
      std::string glyph;
      append_glyph(glyph, byte);
      on_text(std::string_view(glyph));
    }
  }
}

}  // namespace

std::string colour_classes(const TextColour& colour) {
  if (colour == TextColour{}) return "";
  int foreground = colour.foreground + (colour.bold ? 8 : 0);
  std::string classes = "f" + std::to_string(foreground) + " b" + std::to_string(colour.background);
  if (colour.blink) classes += " blink";
  return classes;
}

std::string_view colour_style_sheet() {
  // ANSI order (black, red, green, yellow, blue, magenta, cyan, white) in the PC's palette.
  return ".f0{color:#000}.f1{color:#a00}.f2{color:#0a0}.f3{color:#a50}"
         ".f4{color:#00a}.f5{color:#a0a}.f6{color:#0aa}.f7{color:#aaa}"
         ".f8{color:#555}.f9{color:#f55}.f10{color:#5f5}.f11{color:#ff5}"
         ".f12{color:#55f}.f13{color:#f5f}.f14{color:#5ff}.f15{color:#fff}"
         ".b0{background:#000}.b1{background:#a00}.b2{background:#0a0}.b3{background:#a50}"
         ".b4{background:#00a}.b5{background:#a0a}.b6{background:#0aa}.b7{background:#aaa}"
         ".blink{animation:blink 1s steps(1) infinite}"
         "@keyframes blink{50%{opacity:0}}";
}

std::string html_escaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string CallerTextHtml::line(std::string_view cp437) {
  out_.clear();
  span_open_ = false;
  walk_caller_text(
      cp437,
      [this](std::string_view sgr, const char* code) {
        if (code == nullptr) {
          apply_sgr(sgr);
          return;
        }
        int background = attribute_digit(code[0]);
        int foreground = attribute_digit(code[1]);
        if (background == 0 && foreground == 0) {
          saved_ = current_;
        } else if (background == 15 && foreground == 15) {
          set_colour(saved_);
        } else if (background >= 0 && foreground >= 0) {
          std::string parameters = "0";
          parameters += kForegroundFragments[static_cast<std::size_t>(foreground)];
          parameters += kBackgroundFragments[static_cast<std::size_t>(background)];
          apply_sgr(parameters);
        }
      },
      [this](std::string_view glyph) {
        if (!span_open_ && !(current_ == TextColour{})) {
          out_ += "<span class=\"" + colour_classes(current_) + "\">";
          span_open_ = true;
        }
        out_ += glyph;
      });
  if (span_open_) out_ += "</span>";
  return out_;
}

void CallerTextHtml::set_colour(const TextColour& colour) {
  if (colour == current_) return;
  if (span_open_) out_ += "</span>";
  span_open_ = false;
  current_ = colour;
}

// The parameters the door's colours use: 0, 1, 5, 30 to 37 and 40 to 47.
void CallerTextHtml::apply_sgr(std::string_view parameters) {
  TextColour next = current_;
  while (true) {
    std::size_t end = parameters.find(';');
    std::string_view p = parameters.substr(0, end);
    int n = p.empty() ? 0 : -1;
    if (!p.empty() && p.size() <= 2 && p.find_first_not_of("0123456789") == std::string_view::npos)
      n = std::stoi(std::string(p));
    if (n == 0) {
      next = TextColour{};
    } else if (n == 1) {
      next.bold = true;
    } else if (n == 5) {
      next.blink = true;
    } else if (n >= 30 && n <= 37) {
      next.foreground = static_cast<std::uint8_t>(n - 30);
    } else if (n >= 40 && n <= 47) {
      next.background = static_cast<std::uint8_t>(n - 40);
    }
    if (end == std::string_view::npos) break;
    parameters.remove_prefix(end + 1);
  }
  set_colour(next);
}

std::string caller_text_plain(std::string_view cp437) {
  std::string out;
  walk_caller_text(
      cp437, [](std::string_view, const char*) {},
      [&out](std::string_view glyph) { out += glyph == "\t" ? std::string_view(" ") : glyph; });
  return out;
}

}  // namespace yarnloom_board
