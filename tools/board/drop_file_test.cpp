#include "tools/board/drop_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace yarnloom_board {

namespace {

// Puts the ending after the last line too, so a shortened list reads as a file that stops cleanly
// between two lines. An empty list gives an empty string.
std::string lines(const std::vector<std::string>& list, const char* end = "\r\n") {
  std::string s;
  for (const std::string& line : list) s += line + end;
  return s;
}

// The eleven values all differ, so a field taken from the wrong line fails a test: level 40,
// minutes 55, graphics 1 and node 3 close the file. Line type and handle are parameters because
// together they decide the line setting.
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
  // The time left stands here in seconds and on the next line in minutes. The test expects 60, so
  // reading this line as minutes would fail.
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
  // Type 2 with an open handle above 0 is the one combination that gets the telnet option.
  EXPECT_EQ(drop_file_line_setting(c, true), "fd:5,telnet");
}

TEST(DropFile, TheLineFollowsTheLineTypeAndHandle) {
  struct Case {
    const char* type;
    const char* handle;
    bool open;  // the handle is a descriptor of this process
    const char* setting;
    bool local;
  };
  // The two rows with handle 9 differ only in the open flag: open gives fd:9 with telnet, not open
  // falls back to fd:0 without it. Types 3 and 5 keep their descriptor but get no telnet option.
  const Case cases[] = {
      {"0", "0", true, "", true},         // local
      {"1", "7", true, "fd:7", false},    // an inherited serial tty
      {"2", "0", true, "fd:0", false},    // a stdio door: the board speaks telnet itself
      {"2", "-1", false, "fd:0", false},  // likewise, as some boards write it
      {"2", "9", true, "fd:9,telnet", false},
      {"2", "9", false, "fd:0", false},  // a handle not open here: the caller is on stdio
      {"3", "6", true, "fd:6", false},   // rlogin, ssh, websocket: no telnet framing
      {"5", "4", true, "fd:4", false},
  };
  for (const Case& c : cases) {
    DropFileResult r = parse_drop_file(lines(door32(c.type, c.handle)));
    ASSERT_TRUE(r.call) << r.error;
    EXPECT_EQ(drop_file_line_setting(*r.call, c.open), c.setting) << c.type << " " << c.handle;
    EXPECT_EQ(r.call->local, c.local);
    EXPECT_EQ(r.call->speed, c.local ? "Local" : "38400");
  }
}

TEST(DropFile, ReadsLenientlyLfOnlyTrailingBlanksAndALargeLevel) {
  std::vector<std::string> l = door32();
  l[2] = "0";      // a socket without a speed
  // The level is held in a byte, so 999 has to stop at 255; simply cutting it to a byte would give
  // 231. The two blanks after the digits must not spoil the number.
  l[7] = "999  ";  // some boards have levels past a byte
  l[9] = "0";      // plain text
  // Only the escape and bell bytes go. The "[2J" between them is printable and stays in the name,
  // harmless once its escape is gone.
  l[5] = "Ada\x1b[2J Lovelace\x07";
  DropFileResult r = parse_drop_file(lines(l, "\n"));
  ASSERT_TRUE(r.call) << r.error;
  EXPECT_EQ(r.call->speed, "38400");
  EXPECT_EQ(r.call->level, 255);
  EXPECT_EQ(r.call->graphics, 'N');
  EXPECT_EQ(r.call->real_name, "Ada[2J Lovelace");  // no control byte reaches a screen
}

// DOOR32.SYS as a board that runs its doors on stdio writes it: telnet, handle -1, 115200,
// a byte-order mark and the caller's names in UTF-8.
TEST(DropFile, Door32SysOfAStdioBoardWithUtf8Names) {
  std::vector<std::string> l = {"2",
                                "-1",
                                "115200",
                                "ENiGMA 1/2 v0.0.14",
                                "3",
                                "Zo\xC3\xAB M\xC3\xBCller",
                                "\xE2\x98\x83 Snow",
                                "255",
                                "45",
                                "1",
                                "4"};
  DropFileResult r = parse_drop_file("\xEF\xBB\xBF" + lines(l));
  ASSERT_TRUE(r.call) << r.error;
  EXPECT_EQ(r.call->line_type, 2);
  EXPECT_EQ(r.call->handle, -1);
  EXPECT_EQ(r.call->speed, "38400");  // 115200 does not fit PCBOARD.SYS's five digits
  // Each two-byte UTF-8 letter becomes one CP437 byte: C3 AB turns into 89 and C3 BC into 81.
  EXPECT_EQ(r.call->real_name, "Zo\x89 M\x81ller");
  EXPECT_EQ(r.call->alias, "? Snow");
  EXPECT_EQ(r.call->node, 4);
  EXPECT_EQ(drop_file_line_setting(*r.call, false), "fd:0");
}

TEST(DropFile, NamesAreCp437WhateverTheBoardWrote) {
  struct Case {
    const char* written;
    const char* stored;
  };
  const Case cases[] = {
      {"M\x81ller", "M\x81ller"},                          // CP437 already: not UTF-8
      {"M\xC3\xBCller", "M\x81ller"},                      // UTF-8 u with diaeresis
      {"\xE6\x97\xA5\xE6\x9C\xAC Ken", "?? Ken"},          // no CP437 form
      {"\xE2\x98\xBA Smile", "? Smile"},                   // its CP437 form is a control byte
      {"\xC3\xBC\xC3", "\xC3\xBC\xC3"},                    // cut short: not UTF-8, so CP437
      {"\xC0\xAF slash", "\xC0\xAF slash"},                // an overlong form is not UTF-8
      {"\xE2\x94\x80\xE2\x94\x80 line", "\xC4\xC4 line"},  // box drawing
  };
  for (const Case& c : cases) {
    std::vector<std::string> l = door32();
    l[5] = c.written;
    DropFileResult r = parse_drop_file(lines(l));
    ASSERT_TRUE(r.call) << r.error;
    EXPECT_EQ(r.call->real_name, c.stored) << c.written;
  }
}

std::vector<std::string> dorinfo(std::string port = "COM1", std::string baud = "38400 BAUD,N,8,1") {
  return {"The Loom BBS", "SYSOP",           "NAME", port, baud, "0", "JOHN",
          "DOE",          "Springfield, IL", "1",    "50", "42", "-1"};
}

TEST(DropFile, DorinfoAsRbbsAndRemoteAccessWriteIt) {
  struct Case {
    std::vector<std::string> file;
    const char* end;
    const char* file_name;
    bool local;
    const char* speed;
    char graphics;
    int node;
  };
  // Port COM0 marks a local call; its speed line begins with 0, and the call is expected to show
  // "Local" instead.
  std::vector<std::string> local = dorinfo("COM0", "0 BAUD,N,8,1");
  local[9] = "0";
  std::vector<std::string> avatar = dorinfo("COM2:", "19200 BAUD-R,N,8,1");
  // Graphics 2 counts as 'Y' just as 1 does, and blanks after the digit are ignored.
  avatar[9] = "2  ";
  std::vector<std::string> short_file = dorinfo();
  short_file.resize(12);  // no FOSSIL line
  const Case cases[] = {
      {dorinfo(), "\r\n", "DORINFO1.DEF", false, "38400", 'Y', 1},
      {local, "\r\n", "/bbs/node3/DORINFO3.DEF", true, "Local", 'N', 3},
      {avatar, "\n", "dorinfo2.def", false, "19200", 'Y', 2},
      {short_file, "\r\n", "DORINFOA.DEF", false, "38400", 'Y', 10},
      {dorinfo(), "\r\n", "", false, "38400", 'Y', 1},
  };
  for (const Case& c : cases) {
    DropFileResult r = parse_drop_file(lines(c.file, c.end), c.file_name);
    ASSERT_TRUE(r.call) << c.file_name << ": " << r.error;
    EXPECT_EQ(r.call->kind, DropFileKind::kDorinfo);
    EXPECT_EQ(r.call->local, c.local) << c.file_name;
    EXPECT_EQ(r.call->speed, c.speed) << c.file_name;
    EXPECT_EQ(r.call->graphics, c.graphics) << c.file_name;
    EXPECT_EQ(r.call->node, c.node) << c.file_name;
    EXPECT_EQ(r.call->real_name, "JOHN DOE");
    EXPECT_EQ(r.call->city, "Springfield, IL");
    EXPECT_EQ(r.call->board_name, "The Loom BBS");
    EXPECT_EQ(r.call->level, 50);
    EXPECT_EQ(r.call->minutes, 42);
    // The handle is passed as open, yet a remote call still gets fd:0, since this format names no
    // descriptor.
    EXPECT_EQ(drop_file_line_setting(*r.call, true), c.local ? "" : "fd:0");
  }
}

TEST(DropFile, DorinfoWithOneNameInCp437) {
  std::vector<std::string> l = dorinfo();
  l[6] = "J\x81RGEN";  // CP437, as a DOS board writes it
  // With no last name, the result must be the first name alone, without a blank left at its end.
  l[7] = "";
  DropFileResult r = parse_drop_file(lines(l), "DORINFO1.DEF");
  ASSERT_TRUE(r.call) << r.error;
  EXPECT_EQ(r.call->real_name, "J\x81RGEN");
}

TEST(DropFile, ADorinfoThatCannotBeUsedNamesTheLine) {
  struct Case {
    int line;  // counted from 1
    const char* value;
    const char* error;
  };
  // Each row spoils one line of a good file, so the error can only be about that line. Negative
  // minutes are refused, not taken as 0, and a first name of blanks counts as empty.
  const Case cases[] = {
      {5, "fast", "DORINFO.DEF line 5 (baud rate): \"fast\" does not begin with a number"},
      {7, "  ", "DORINFO.DEF line 7 (caller's first name): it is empty"},
      {10, "ANSI", "DORINFO.DEF line 10 (graphics): \"ANSI\" is not 0, 1 or 2"},
      {11, "", "DORINFO.DEF line 11 (security level): \"\" is not a number"},
      {12, "-5", "DORINFO.DEF line 12 (minutes left): \"-5\" is not a number"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> l = dorinfo();
    l[c.line - 1] = c.value;
    DropFileResult r = parse_drop_file(lines(l));
    EXPECT_FALSE(r.call) << c.error;
    EXPECT_TRUE(r.error.starts_with(c.error)) << r.error;
  }
  std::vector<std::string> cut = dorinfo();
  cut.resize(9);
  EXPECT_TRUE(parse_drop_file(lines(cut))
                  .error.starts_with("DORINFO.DEF line 10 (graphics): the file ends before it"));
}

TEST(DropFile, TheBbsSysopsAreTheDoorsSysop) {
  struct Case {
    int bbs_level;
    int sysop_level;
    int door_level;
  };
  // The pair 110 and 255 shows the step down: 110 is below 255, so it becomes 109. The pair 100
  // and 50 shows the step up: 100 reaches the sysop level and becomes 110, although it is the
  // smaller number. With a sysop level of 0 neither step happens.
  const Case cases[] = {
      {255, 255, 110}, {254, 255, 254}, {110, 255, 109},  // a 110 that is no sysop here
      {10, 255, 10},   {200, 200, 110}, {250, 200, 110}, {199, 200, 199},
      {110, 110, 110}, {120, 110, 110}, {109, 110, 109}, {100, 50, 110},
      {255, 0, 255},   {110, 0, 110},  // 0: the BBS's levels as they are
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door_security_level(static_cast<std::uint8_t>(c.bbs_level), c.sysop_level),
              c.door_level)
        << c.bbs_level << " with sysops from " << c.sysop_level;
  }
  EXPECT_EQ(default_sysop_level(DropFileKind::kDoor32Sys), 255);
  EXPECT_EQ(default_sysop_level(DropFileKind::kDorinfo), 255);
  EXPECT_EQ(default_sysop_level(DropFileKind::kDoorSys), 0);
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
  // page_length and expert are optional, so these comparisons also fail when the file's value was
  // not taken at all.
  EXPECT_EQ(c.page_length, 24);
  EXPECT_EQ(c.expert, true);
  EXPECT_EQ(drop_file_line_setting(c, true), "fd:0");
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
  EXPECT_EQ(drop_file_line_setting(*r.call, true), "");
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
    // Only the start of the message is compared, so words may be added after it without breaking
    // the test.
    EXPECT_TRUE(r.error.starts_with(c.error)) << r.error;
  }
}

}  // namespace

}  // namespace yarnloom_board
