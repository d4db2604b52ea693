#include "platform/pc/host_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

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

}  // namespace
