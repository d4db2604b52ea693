/*
 * Turns the text of a BBS drop file into a DropFileCall, and maps the BBS's security level and
 * line handle to what the door uses. parse_drop_file() splits the bytes into lines, tells the
 * format from their content and hands them to one parser per format. A parser reads its fields
 * through Lines, which keeps the first error, and fills in the call only when there is none; its
 * result holds either a call or an error text. Names and other text pass through printable(), so
 * they come out in CP437 without control bytes.
 */
#include "tools/board/drop_file.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/screen/cp437.h"

namespace yarnloom_board {

namespace {

// Longer times are cut to this by minutes_of(), not refused.
constexpr int kMostMinutes = 32767;  // PCBOARD.SYS keeps minutes in a signed word
constexpr int kMostNode = 65535;

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The characters of s when it is valid UTF-8 (shortest forms, no surrogates); nothing
// otherwise.
std::optional<std::u32string> utf8_characters(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto lead = static_cast<unsigned char>(s[i]);
    int more = lead < 0x80             ? 0
               : (lead & 0xE0) == 0xC0 ? 1
               : (lead & 0xF0) == 0xE0 ? 2
               : (lead & 0xF8) == 0xF0 ? 3
                                       : -1;
    // Refuses a byte that cannot begin a character, and a character whose remaining bytes would
    // run past the end of s, before the loop below reads them.
    if (more < 0 || s.size() - i <= static_cast<std::size_t>(more)) return std::nullopt;
    // The mask keeps the lead byte's own bits: 1Fh for two bytes, 0Fh for three, 07h for four. C3h
    // A9h gives 3, then 3 * 64 + 29h = E9h.
    char32_t code = more == 0 ? lead : lead & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    // The least code that needs each length, indexed by the number of following bytes. C0h 80h
    // decodes to 0, below 80h, so it is refused.
    constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    out += code;
    i += static_cast<std::size_t>(more) + 1;
  }
  return out;
}

// Some boards write their callers' names in UTF-8; the door's are CP437. Bytes that are not
// UTF-8 past ASCII are taken as CP437 already.
std::string cp437_of(std::string_view s) {
  // A lone CP437 byte such as 82h is no valid UTF-8, so the whole text is then kept as it is. A
  // single bad sequence is enough for that: the two encodings are never mixed within one text.
  std::optional<std::u32string> characters = utf8_characters(s);
  bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii || !characters) return std::string(s);
  std::string out;
  for (char32_t c : *characters) {
    int byte = unicode_to_cp437(c);
    // The PC's glyphs for the control bytes (a smiley is 01h) would be control bytes here.
    if (c >= 0x80 && (byte < 0x20 || byte == 0x7F)) byte = -1;
    // A character that CP437 lacks still takes one place, as a question mark.
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

// A caller's text from the board, in CP437: control bytes never reach a record or a screen.
std::string printable(std::string_view text) {
  std::string out;
  // Conversion comes first, since the bytes of a UTF-8 character mean something else in CP437.
  // Leading blanks are cut last, so those behind a dropped control byte go too. A text of nothing
  // but blanks and control bytes gives "", which Lines::name() reports as empty.
  for (unsigned char c : cp437_of(text)) {
    if (c >= 32 && c != 127) out += static_cast<char>(c);
  }
  std::size_t first = out.find_first_not_of(' ');
  return first == std::string::npos ? "" : out.substr(first);
}

// Leading blanks are allowed, but the number must then fill the rest of the text: "12a" and "+5"
// give nothing, "-1" is read. A value too large for a long gives nothing either.
std::optional<long> number_of(std::string_view s) {
  std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  s.remove_prefix(first);
  long value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Numbers the lines from 1, as the formats and the error messages do. A parser can ask for its
// fields one after another and look at error() once at the end; a value it got may be dereferenced
// only when that is empty.
class Lines {
 public:
  Lines(std::vector<std::string> lines, const char* file) : lines_(std::move(lines)), file_(file) {}

  // Null past the end of the file. Only the upper end is checked, so number must be at least 1.
  const std::string* at(int number) const {
    return number <= static_cast<int>(lines_.size()) ? &lines_[number - 1] : nullptr;
  }

  // The number on the line, checked against its range; otherwise the error is noted.
  std::optional<long> number(int line, const char* what, long low, long high) {
    const std::string* text = at(line);
    if (!text) return missing(line, what);
    std::optional<long> value = number_of(*text);
    if (!value || *value < low || *value > high) {
      note(line, what,
           "\"" + printable(*text) + "\" is not a number from " + std::to_string(low) + " to " +
               std::to_string(high));
      return std::nullopt;
    }
    return value;
  }

  std::optional<std::string> name(int line, const char* what) {
    const std::string* text = at(line);
    if (!text) return missing(line, what);
    std::string value = printable(*text);
    if (value.empty()) {
      note(line, what, "it is empty");
      return std::nullopt;
    }
    return value;
  }

  std::nullopt_t missing(int line, const char* what) {
    note(line, what, "the file ends before it");
    return std::nullopt;
  }

  // Later errors are dropped, so the order in which a parser asks for its fields decides which one
  // the user sees.
  void note(int line, const char* what, const std::string& why) {
    if (error_.empty()) {
      error_ = std::string(file_) + " line " + std::to_string(line) + " (" + what + "): " + why;
    }
  }

  const std::string& error() const { return error_; }

 private:
  std::vector<std::string> lines_;
  const char* file_;
  std::string error_;
};

std::string speed_text(bool local, long speed) {
  if (local) return "Local";
  // A socket has no speed, and PCBOARD.SYS holds five digits (115200 would read 11520); the
  // door shows a speed all the same.
  return speed > 0 && speed <= 99999 ? std::to_string(speed) : "38400";
}

// The parsers accept levels up to 2^30 and have refused negative ones before this. Larger values
// stop at 255 instead of wrapping: 300 gives 255, where a plain cast would give 44.
std::uint8_t level_of(long level) {
  return static_cast<std::uint8_t>(std::min(level, 255L));
}

std::int16_t minutes_of(long minutes) {
  return static_cast<std::int16_t>(std::min<long>(minutes, kMostMinutes));
}

DropFileResult door32_sys(std::vector<std::string> text) {
  Lines lines(std::move(text), "DOOR32.SYS");
  DropFileCall call;
  call.kind = DropFileKind::kDoor32Sys;
  auto type = lines.number(1, "line type", 0, 99);
  auto handle = lines.number(2, "line handle", -1, 1 << 20);
  auto speed = lines.number(3, "baud rate", 0, 1L << 30);
  auto real_name = lines.name(6, "real name");
  auto level = lines.number(8, "security level", 0, 1L << 30);
  auto minutes = lines.number(9, "minutes left", 0, 1L << 30);
  auto terminal = lines.number(10, "terminal", 0, 99);
  auto node = lines.number(11, "node number", 1, kMostNode);
  if (!lines.error().empty()) return {std::nullopt, lines.error()};
  call.line_type = static_cast<int>(*type);
  call.local = *type == 0;
  call.handle = static_cast<int>(*handle);
  call.speed = speed_text(call.local, *speed);
  call.board_name = printable(*lines.at(4));
  call.real_name = *real_name;
  call.alias = printable(*lines.at(7));
  call.level = level_of(*level);
  call.minutes = minutes_of(*minutes);
  call.graphics = *terminal == 0 ? 'N' : 'Y';
  call.node = static_cast<int>(*node);
  return {call, ""};
}

DropFileResult door_sys(std::vector<std::string> text) {
  Lines lines(std::move(text), "DOOR.SYS");
  DropFileCall call;
  call.kind = DropFileKind::kDoorSys;
  std::string port = *lines.at(1);
  if (port.ends_with(':')) port.pop_back();
  std::optional<long> com = number_of(std::string_view(port).substr(3));
  if (!com || *com < 0 || *com > 99) {
    lines.note(1, "port",
               std::string(1, '"').append(printable(*lines.at(1))).append("\" is not COMn:"));
  }
  auto speed = lines.number(2, "connect speed", 0, 1L << 30);
  auto node = lines.number(4, "node number", 1, kMostNode);
  auto real_name = lines.name(10, "caller's name");
  auto level = lines.number(15, "security level", 0, 1L << 30);
  auto minutes = lines.number(19, "minutes left", 0, 1L << 30);
  if (!lines.error().empty()) return {std::nullopt, lines.error()};
  // COM0: is how this format marks a local call; another port number counts as a serial line, type
  // 1.
  call.local = *com == 0;
  call.line_type = call.local ? 0 : 1;
  call.speed = speed_text(call.local, *speed);
  call.real_name = *real_name;
  if (const std::string* city = lines.at(11)) call.city = printable(*city);
  call.level = level_of(*level);
  call.minutes = minutes_of(*minutes);
  call.node = static_cast<int>(*node);
  if (const std::string* graphics = lines.at(20)) {
    if (*graphics == "GR") call.graphics = 'Y';
    if (*graphics == "7E") call.graphics = '7';
  }
  if (const std::string* page = lines.at(21)) {
    if (std::optional<long> n = number_of(*page); n && *n >= 0 && *n <= 255) {
      call.page_length = static_cast<std::uint8_t>(*n);
    }
  }
  if (const std::string* expert = lines.at(22); expert && !expert->empty()) {
    call.expert = (*expert)[0] == 'Y' || (*expert)[0] == 'y';
  }
  if (const std::string* alias = lines.at(36)) call.alias = printable(*alias);
  return {call, ""};
}

// Changes ASCII letters only and does not depend on the locale, so CP437 bytes above 7Fh stay as
// they are.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

// "COM1" as DORINFOn.DEF writes its port (a colon after it is taken too): the number, if so.
std::optional<long> com_port(const std::string& line) {
  std::string port = upper(line);
  if (port.ends_with(':')) port.pop_back();
  if (!port.starts_with("COM") || port.size() == 3) return std::nullopt;
  std::optional<long> n = number_of(std::string_view(port).substr(3));
  // number_of() would skip a blank and accept a minus sign, so those are refused here: the digits
  // must follow COM directly. The strictness matters because parse_drop_file() uses this to
  // recognize the format.
  if (!n || *n < 0 || *n > 99 || port[3] == ' ' || port[3] == '-' || port[3] == '+') {
    return std::nullopt;
  }
  return n;
}

// The number a text begins with ("38400 BAUD,N,8,1" gives 38400), if it begins with one.
std::optional<long> leading_number(const std::string& text) {
  std::size_t digits = 0;
  // Nine digits fit even a 32-bit long, so a longer run of digits is cut there and cannot
  // overflow.
  while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9') {
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return number_of(std::string_view(text).substr(0, digits));
}

// DORINFO1.DEF is node 1; past 9 nodes boards go on with letters, DORINFOA.DEF for node 10.
int dorinfo_node(std::string_view file_name) {
  std::size_t slash = file_name.find_last_of('/');
  std::string name =
      upper(std::string(file_name.substr(slash == std::string_view::npos ? 0 : slash + 1)));
  // DORINFO, one character and .DEF make 12, so name[7] is the node's character. With another name
  // the node is taken as 1.
  if (name.size() != 12 || !name.starts_with("DORINFO") || !name.ends_with(".DEF")) return 1;
  char n = name[7];
  if (n >= '1' && n <= '9') return n - '0';
  if (n >= 'A' && n <= 'Z') return n - 'A' + 10;
  return 1;
}

DropFileResult dorinfo(std::vector<std::string> text, std::string_view file_name) {
  Lines lines(std::move(text), "DORINFO.DEF");
  DropFileCall call;
  call.kind = DropFileKind::kDorinfo;
  // In line order, so that the error names the first line that is wrong.
  std::optional<long> com = com_port(*lines.at(4));
  std::optional<long> speed;
  if (const std::string* baud = lines.at(5)) {
    // The rest of the line is ignored, as it holds the parity and data bits.
    speed = leading_number(*baud);
    if (!speed) {
      lines.note(5, "baud rate", "\"" + printable(*baud) + "\" does not begin with a number");
    }
  } else {
    lines.missing(5, "baud rate");
  }
  auto first_name = lines.name(7, "caller's first name");
  std::optional<long> graphics;
  if (const std::string* g = lines.at(10)) {
    graphics = number_of(*g);
    if (!graphics || *graphics < 0) {
      lines.note(10, "graphics", "\"" + printable(*g) + "\" is not 0, 1 or 2");
    }
  } else {
    lines.missing(10, "graphics");
  }
  auto level = lines.number(11, "security level", 0, 1L << 30);
  auto minutes = lines.number(12, "minutes left", 0, 1L << 30);
  if (!lines.error().empty()) return {std::nullopt, lines.error()};
  call.local = *com == 0;
  call.line_type = call.local ? 0 : 1;
  call.speed = speed_text(call.local, *speed);
  call.board_name = printable(*lines.at(1));
  call.real_name = *first_name;
  // The last name may be blank, and the caller then goes by the first name alone, with no blank
  // after it.
  if (std::string last = printable(*lines.at(8)); !last.empty()) call.real_name += " " + last;
  call.city = printable(*lines.at(9));
  call.level = level_of(*level);
  call.minutes = minutes_of(*minutes);
  call.graphics = *graphics == 0 ? 'N' : 'Y';
  call.node = dorinfo_node(file_name);
  return {call, ""};
}

}  // namespace

// The name is used only to find the node of a DORINFOn.DEF; the format comes from the lines
// themselves.
DropFileResult parse_drop_file(std::string_view bytes, std::string_view file_name) {
  std::vector<std::string> lines = lines_of(bytes);
  if (lines.empty()) return {std::nullopt, "the drop file is empty"};
  if (lines.size() >= 4 && com_port(lines[3])) return dorinfo(std::move(lines), file_name);
  if (upper(lines[0]).starts_with("COM")) return door_sys(std::move(lines));
  // The remaining case, so a file of some other kind is reported with the DOOR32.SYS line that
  // does not fit.
  return door32_sys(std::move(lines));
}

// The door's sysop level is 110. With sysop_level 255, 255 gives 110, 110 gives 109 and 40 stays
// 40, so only callers who reach the threshold come out as sysop. The threshold is tested first:
// with sysop_level 100, a level of 110 remains 110. Zero or less turns the mapping off.
std::uint8_t door_security_level(std::uint8_t bbs_level, int sysop_level) {
  constexpr std::uint8_t kDoorSysop = 110;
  if (sysop_level <= 0) return bbs_level;
  if (bbs_level >= sysop_level) return kDoorSysop;
  return bbs_level == kDoorSysop ? kDoorSysop - 1 : bbs_level;
}

int default_sysop_level(DropFileKind kind) {
  // DOOR.SYS levels are taken to be on the door's own scale already, where 110 is the sysop, so
  // they pass unchanged.
  return kind == DropFileKind::kDoorSys ? 0 : 255;
}

// handle_open is the caller's finding, as nothing here looks at the descriptor. An empty setting
// means a local call. A handle that is zero, negative or not open falls back to stdin and stdout,
// without the telnet option whatever the line type.
std::string drop_file_line_setting(const DropFileCall& call, bool handle_open) {
  if (call.local) return "";
  if (call.handle <= 0 || !handle_open) return "fd:0";
  std::string setting = "fd:" + std::to_string(call.handle);
  if (call.line_type == 2) setting += ",telnet";
  return setting;
}

}  // namespace yarnloom_board
