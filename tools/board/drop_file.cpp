#include "tools/board/drop_file.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

constexpr int kMostMinutes = 32767;  // PCBOARD.SYS keeps minutes in a signed word
constexpr int kMostNode = 65535;

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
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

// A caller's text from the board: control bytes never reach a record or a screen.
std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c != 127) out += static_cast<char>(c);
  }
  std::size_t first = out.find_first_not_of(' ');
  return first == std::string::npos ? "" : out.substr(first);
}

std::optional<long> number_of(std::string_view s) {
  std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  s.remove_prefix(first);
  long value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

class Lines {
 public:
  Lines(std::vector<std::string> lines, const char* file) : lines_(std::move(lines)), file_(file) {}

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
  // A socket has no speed; the door shows one all the same.
  return speed > 0 ? std::to_string(speed) : "38400";
}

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
  auto handle = lines.number(2, "line handle", 0, 1 << 20);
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

}  // namespace

DropFileResult parse_drop_file(std::string_view bytes) {
  std::vector<std::string> lines = lines_of(bytes);
  if (lines.empty()) return {std::nullopt, "the drop file is empty"};
  std::string first = lines[0];
  for (char& c : first) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (first.starts_with("COM")) return door_sys(std::move(lines));
  return door32_sys(std::move(lines));
}

std::string drop_file_line_setting(const DropFileCall& call) {
  if (call.local) return "";
  if (call.handle == 0) return "fd:0";
  std::string setting = "fd:" + std::to_string(call.handle);
  if (call.line_type == 2) setting += ",telnet";
  return setting;
}
