#include "tools/board/drop_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string lines(const std::vector<std::string>& list, const char* end = "\r\n") {
  std::string s;
  for (const std::string& line : list) s += line + end;
  return s;
}

std::vector<std::string> door32(std::string type = "2", std::string handle = "5") {
  return {type, handle, "38400", "Mystic BBS 1.12", "17", "Ada Lovelace", "Countess", "40",
          "55", "1",    "3"};
}

// DOOR.SYS as a board writes it: 52 lines, the ones a door reads filled in.
std::vector<std::string> door_sys(std::string port = "COM1:") {
  std::vector<std::string> l(52, "");
  l[0] = port;
  l[1] = "38400";
  l[2] = "8";
  l[3] = "2";
  l[9] = "Grace Hopper";
  l[10] = "Arlington, VA";
  l[13] = "SECRET";
  l[14] = "30";
  l[17] = "3600";
  l[18] = "60";
  l[19] = "GR";
  l[20] = "24";
  l[21] = "Y";
  l[35] = "Amazing Grace";
  return l;
}

TEST(DropFile, Door32SysGivesTheCallAndItsSocket) {
  DropFileResult r = parse_drop_file(lines(door32()));
  ASSERT_TRUE(r.call) << r.error;
  const DropFileCall& c = *r.call;
  EXPECT_EQ(c.kind, DropFileKind::kDoor32Sys);
  EXPECT_FALSE(c.local);
  EXPECT_EQ(c.handle, 5);
  EXPECT_EQ(c.speed, "38400");
  EXPECT_EQ(c.board_name, "Mystic BBS 1.12");
  EXPECT_EQ(c.real_name, "Ada Lovelace");
  EXPECT_EQ(c.alias, "Countess");
  EXPECT_EQ(c.level, 40);
  EXPECT_EQ(c.minutes, 55);
  EXPECT_EQ(c.graphics, 'Y');
  EXPECT_EQ(c.node, 3);
  EXPECT_EQ(drop_file_line_setting(c), "fd:5,telnet");
}

TEST(DropFile, TheLineFollowsTheLineTypeAndHandle) {
  struct Case {
    const char* type;
    const char* handle;
    const char* setting;
    bool local;
  };
  const Case cases[] = {
      {"0", "0", "", true},       // local
      {"1", "7", "fd:7", false},  // an inherited serial tty
      {"2", "0", "fd:0", false},  // a stdio door: the board speaks telnet itself
      {"2", "9", "fd:9,telnet", false},
      {"3", "6", "fd:6", false},  // rlogin, ssh, websocket: no telnet framing
      {"5", "4", "fd:4", false},
  };
  for (const Case& c : cases) {
    DropFileResult r = parse_drop_file(lines(door32(c.type, c.handle)));
    ASSERT_TRUE(r.call) << r.error;
    EXPECT_EQ(drop_file_line_setting(*r.call), c.setting) << c.type << " " << c.handle;
    EXPECT_EQ(r.call->local, c.local);
    EXPECT_EQ(r.call->speed, c.local ? "Local" : "38400");
  }
}

TEST(DropFile, ReadsLenientlyLfOnlyTrailingBlanksAndALargeLevel) {
  std::vector<std::string> l = door32();
  l[2] = "0";      // a socket without a speed
  l[7] = "999  ";  // some boards have levels past a byte
  l[9] = "0";      // plain text
  l[5] = "Ada\x1b[2J Lovelace\x07";
  DropFileResult r = parse_drop_file(lines(l, "\n"));
  ASSERT_TRUE(r.call) << r.error;
  EXPECT_EQ(r.call->speed, "38400");
  EXPECT_EQ(r.call->level, 255);
  EXPECT_EQ(r.call->graphics, 'N');
  EXPECT_EQ(r.call->real_name, "Ada[2J Lovelace");  // no control byte reaches a screen
}

TEST(DropFile, DoorSysGivesTheCallerAndTheirSettings) {
  DropFileResult r = parse_drop_file(lines(door_sys()));
  ASSERT_TRUE(r.call) << r.error;
  const DropFileCall& c = *r.call;
  EXPECT_EQ(c.kind, DropFileKind::kDoorSys);
  EXPECT_FALSE(c.local);
  EXPECT_EQ(c.node, 2);
  EXPECT_EQ(c.real_name, "Grace Hopper");
  EXPECT_EQ(c.alias, "Amazing Grace");
  EXPECT_EQ(c.city, "Arlington, VA");
  EXPECT_EQ(c.level, 30);
  EXPECT_EQ(c.minutes, 60);
  EXPECT_EQ(c.graphics, 'Y');
  EXPECT_EQ(c.page_length, 24);
  EXPECT_EQ(c.expert, true);
  EXPECT_EQ(drop_file_line_setting(c), "fd:0");
}

TEST(DropFile, DoorSysLocalSevenBitAndShortFiles) {
  std::vector<std::string> l = door_sys("COM0:");
  l[19] = "7E";
  l.resize(31);  // no alias, no lines past 31
  DropFileResult r = parse_drop_file(lines(l));
  ASSERT_TRUE(r.call) << r.error;
  EXPECT_TRUE(r.call->local);
  EXPECT_EQ(r.call->speed, "Local");
  EXPECT_EQ(r.call->graphics, '7');
  EXPECT_EQ(r.call->alias, "");
  EXPECT_EQ(drop_file_line_setting(*r.call), "");
}

TEST(DropFile, AFileThatCannotBeUsedNamesTheLine) {
  struct Case {
    std::string bytes;
    const char* error;
  };
  std::vector<std::string> no_node = door32();
  no_node[10] = "";
  std::vector<std::string> bad_level = door_sys();
  bad_level[14] = "high";
  std::vector<std::string> no_name = door_sys();
  no_name[9] = "   ";
  std::vector<std::string> bad_port = door_sys("COMX:");
  const Case cases[] = {
      {"", "the drop file is empty"},
      {lines({"2", "5", "38400"}), "DOOR32.SYS line 6 (real name): the file ends before it"},
      {lines(no_node), "DOOR32.SYS line 11 (node number): \"\" is not a number from 1 to 65535"},
      {lines(bad_level), "DOOR.SYS line 15 (security level): \"high\" is not a number"},
      {lines(no_name), "DOOR.SYS line 10 (caller's name): it is empty"},
      {lines(bad_port), "DOOR.SYS line 1 (port): \"COMX:\" is not COMn:"},
      {lines({"COM1:", "38400", "8", "1"}), "DOOR.SYS line 10 (caller's name): the file ends"},
  };
  for (const Case& c : cases) {
    DropFileResult r = parse_drop_file(c.bytes);
    EXPECT_FALSE(r.call) << c.error;
    EXPECT_TRUE(r.error.starts_with(c.error)) << r.error;
  }
}

}  // namespace
