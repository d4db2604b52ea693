#include "platform/pc/host_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/pc/line_utf8.h"

namespace {

TEST(HostLineTest, SettingsAreParsedOrRefused) {
  struct Case {
    const char* text;
    bool accepted;
    const char* device;
    int fd;
    bool telnet;
    bool utf8;
    bool lf_enter = false;
  } cases[] = {
      {"/dev/ttyS0", true, "/dev/ttyS0", -1, false, false},
      {"fd:0", true, "", 0, false, false},
      {"fd:5,telnet", true, "", 5, true, false},
      {"fd:5,telnet,utf8", true, "", 5, true, true},
      {"/dev/ttyUSB0,utf8", true, "/dev/ttyUSB0", -1, false, true},
      {"fd:3,telnet,lf", true, "", 3, true, false, true},
      {"fd:3,LF", false, "", -1, false, false},
      {"fd:", false, "", -1, false, false},
      {"fd:-1", false, "", -1, false, false},
      {"fd:3x", false, "", -1, false, false},
      {"fd:3,fast", false, "", -1, false, false},
      {"", false, "", -1, false, false},
      {",telnet", false, "", -1, false, false},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<LineSetting> setting = parse_line_setting(c.text, error);
    ASSERT_EQ(setting.has_value(), c.accepted) << c.text;
    if (!setting) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(setting->device, c.device) << c.text;
    EXPECT_EQ(setting->fd, c.fd) << c.text;
    EXPECT_EQ(setting->telnet, c.telnet) << c.text;
    EXPECT_EQ(setting->utf8, c.utf8) << c.text;
    EXPECT_EQ(setting->lf_enter, c.lf_enter) << c.text;
  }
}

TEST(HostLineTest, ALoneLineFeedIsEnterAndCrLfIsOne) {
  struct Case {
    std::vector<std::string> pieces;  // as read, one read each
    std::string keys;
  } cases[] = {
      {{"l\n"}, "l\r"},         {{"a\r\nb\r\n"}, "a\rb\r"},
      {{"a\r", "\nb"}, "a\rb"},  // the pair split between two reads
      {{"\n\n"}, "\r\r"},       {{"\r\r\n"}, "\r\r"},
      {{"x\n", "\n"}, "x\r\r"},
  };
  for (const Case& c : cases) {
    bool after_cr = false;
    std::string keys;
    for (std::string piece : c.pieces) {
      lone_lf_as_enter(piece, after_cr);
      keys += piece;
    }
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.pieces);
  }
}

TEST(HostLineTest, ACallerOnStdioIsSeenWhateverTheOptions) {
  for (const char* name : {"LTL_COM1", "LTL_COM2", "LTL_COM3", "LTL_COM4"}) unsetenv(name);
  EXPECT_FALSE(platform_line_on_stdio());
  setenv("LTL_COM2", "fd:7,telnet", 1);
  EXPECT_FALSE(platform_line_on_stdio());
  setenv("LTL_COM3", "fd:0,telnet", 1);
  EXPECT_TRUE(platform_line_on_stdio());
  unsetenv("LTL_COM3");
  setenv("LTL_COM2", "fd:1", 1);
  EXPECT_TRUE(platform_line_on_stdio());
  unsetenv("LTL_COM2");
}

// Output staged on a line whose far end takes every write whole, takes only part of one (a
// socket buffer as small as the kernel allows: about 4 kB), or is full at first: every byte
// arrives once, in order, encoded as the line's options ask. The far end is read empty before
// each batch is handed on (the full one only once the stage is full); `rooms` is the room after
// the first two: a batch doubles after a whole write, is 4 kB again after a partial one and
// keeps its size while nothing is taken. Telnet's negotiation, written whole at open, has
// doubled its first batch already.
TEST(HostLineTest, StagedOutputArrivesWholeHoweverTheFarEndTakesIt) {
  enum class FarEnd { kTakesAll, kTakesPart, kFullAtFirst };
  struct Case {
    const char* options;
    FarEnd far_end;
    std::vector<std::size_t> rooms;
  } cases[] = {
      {"", FarEnd::kTakesAll, {8192, 16384}},        {"", FarEnd::kTakesPart, {8192, 4096}},
      {"", FarEnd::kFullAtFirst, {4096, 0}},         {",telnet", FarEnd::kTakesAll, {16384, 32768}},
      {",telnet", FarEnd::kTakesPart, {4096, 8192}}, {",telnet", FarEnd::kFullAtFirst, {0, 0}},
      {",utf8", FarEnd::kTakesAll, {8192, 16384}},   {",utf8", FarEnd::kTakesPart, {4096, 8192}},
      {",utf8", FarEnd::kFullAtFirst, {4096, 0}},
  };
  std::string staged;
  for (int i = 0; i < 40000; ++i) staged += char(i * 7);  // FFh, CR and CP437 glyphs among them
  std::string framed;                                     // as telnet frames it: FFh doubled
  for (char c : staged) framed += c == '\xFF' ? std::string("\xFF\xFF") : std::string(1, c);
  std::string as_utf8;
  cp437_to_utf8_wire(staged, as_utf8);

  std::string taken_all;  // what the first case of the same options received
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " far end " + std::to_string(int(c.far_end)));
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    if (c.far_end != FarEnd::kTakesAll) {
      int size = 1024;
      setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    std::string filler;  // written past the line, so that its first write finds no room
    if (c.far_end == FarEnd::kFullAtFirst) {
      fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
      while (write(fds[0], "f", 1) == 1) filler += 'f';
    }
    std::string error;
    std::optional<LineSetting> setting =
        parse_line_setting("fd:" + std::to_string(fds[0]) + c.options, error);
    ASSERT_TRUE(setting.has_value()) << error;
    HostLine* line = host_line_open(*setting, error);
    ASSERT_NE(line, nullptr) << error;

    std::string got;
    auto take = [&] {
      char buffer[4096];
      ssize_t n;
      while ((n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) got.append(buffer, n);
    };
    std::vector<std::size_t> rooms;
    for (char byte : staged) {
      for (int i = 0; i < 1000 && host_line_output_room(line) == 0; ++i) {
        take();
        host_line_flush(line);
      }
      ASSERT_GT(host_line_output_room(line), 0u) << "the stage never drained";
      const bool hands_on = host_line_output_room(line) == 1;
      if (hands_on && c.far_end != FarEnd::kFullAtFirst) take();
      host_line_put(line, std::uint8_t(byte));
      if (hands_on) rooms.push_back(host_line_output_room(line));
    }
    for (int i = 0; i < 1000 && host_line_output_pending(line); ++i) {
      take();
      host_line_flush(line);
    }
    EXPECT_FALSE(host_line_output_pending(line));
    take();
    host_line_close(line);
    close(fds[0]);
    close(fds[1]);

    rooms.resize(c.rooms.size());
    EXPECT_EQ(rooms, c.rooms);
    ASSERT_EQ(got.substr(0, filler.size()), filler);
    got.erase(0, filler.size());
    const std::string_view options = c.options;
    const std::string& encoded = options == ",telnet" ? framed
                                 : options == ",utf8" ? as_utf8
                                                      : staged;
    EXPECT_TRUE(got.ends_with(encoded));
    if (options != ",telnet") {
      EXPECT_EQ(got.size(), encoded.size());
    }
    if (c.far_end == FarEnd::kTakesAll) {
      taken_all = got;
    } else {
      EXPECT_EQ(got, taken_all);
    }
  }
}

}  // namespace
