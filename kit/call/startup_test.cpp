/*
 * Runs the start-up against small board directories built on disk and checks the global state it
 * leaves. Tests first pass a command line to start_with; those that need a whole call then run
 * kit_startup, while others set call_info or board_config by hand and call a single step such as
 * select_serial_driver. The kit keeps its state in globals, so loops that start the kit again in
 * the same process reset it first. Endings are checked in a child process, which shares the disk
 * but not the memory with the test, so the evidence is the exit code and the text in $door.err.
 */
#include "kit/call/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_files.h"
#include "kit/call/call_test_fixture.h"
#include "kit/call/errors.h"
#include "kit/console/debug_capture.h"
#include "kit/console/input.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/files/dos_file_layer.h"
#include "kit/util/heap_text.h"

namespace lintel {

namespace lifecycle_test {
namespace {

using StartupTest = LifecycleTest;
using StartupDeathTest = LifecycleTest;

// The scratch directory each test starts in, as the kit keeps a directory name.
Text<50> started_in() {
  // noted_directory is a Text<50> too, so a scratch path longer than 50 characters is cut the same
  // way on both sides of a comparison.
  return Text<50>(std::filesystem::current_path().string());
}

// Looks at call_info straight after start_with, before kit_startup opens any board file, so these
// paths need not exist. The mode letter is the first character of the third word, and paging is
// switched off only when that word has exactly two characters and the second is a capital G: "-G"
// and "NG" do it, "G", "-GG" and "Rg" do not.
TEST_F(StartupTest, CommandLineRules) {
  struct Case {
    std::vector<const char*> words;
    const char* system_directory;
    const char* pcboard_sys_path;
    char mode_letter;
    bool no_paging;
  };
  // With "X" and "LOCAL" the letter is X, because the mode is read from word three while LOCAL is
  // looked for in the last word. The system directory keeps its case and its trailing backslash;
  // only the joined path is in capitals with a single separator.
  const Case cases[] = {
      {{"CFG.CNF", "C:\\PCB"}, "C:\\PCB", "C:\\PCB\\PCBOARD.SYS", '-', false},
      // Exactly three characters lose the third, so no double backslash follows.
      {{"CFG.CNF", "C:\\"}, "C:", "C:\\PCBOARD.SYS", '-', false},
      {{"CFG.CNF", "C:\\PCB\\"}, "C:\\PCB\\", "C:\\PCB\\PCBOARD.SYS", '-', false},
      {{"cfg.cnf", "c:\\pcb"}, "c:\\pcb", "C:\\PCB\\PCBOARD.SYS", '-', false},
      {{"CFG.CNF", "C:\\PCB", "-G"}, "C:\\PCB", "C:\\PCB\\PCBOARD.SYS", '-', true},
      {{"CFG.CNF", "C:\\PCB", "NG"}, "C:\\PCB", "C:\\PCB\\PCBOARD.SYS", 'N', true},
      {{"CFG.CNF", "C:\\PCB", "G"}, "C:\\PCB", "C:\\PCB\\PCBOARD.SYS", 'G', false},
      {{"CFG.CNF", "C:\\PCB", "-GG"}, "C:\\PCB", "C:\\PCB\\PCBOARD.SYS", '-', false},
      {{"CFG.CNF", "C:\\PCB", "Rg"}, "C:\\PCB", "C:\\PCB\\PCBOARD.SYS", 'R', false},
      {{"CFG.CNF", "C:\\PCB", "local"}, "C:\\PCB", "C:\\PCB\\PCBOARD.SYS", 'l', false},
      {{"CFG.CNF", "C:\\PCB", "X", "LOCAL"}, "C:\\PCB", "C:\\PCB\\PCBOARD.SYS", 'X', false},
      // One argument holding blanks is split as DOS splits its command tail.
      {{"CFG.CNF  C:\\PCB\tN"}, "C:\\PCB", "C:\\PCB\\PCBOARD.SYS", 'N', false},
  };
  for (const Case& c : cases) {
    reset_whole_kit_for_test();
    start_with(c.words);
    // The last case has a single argument, so words[1] must not be touched there.
    SCOPED_TRACE(c.words[0] + std::string(" ") + (c.words.size() > 1 ? c.words[1] : ""));
    // The expected name is picked by its first letter, since words[0] of the last case holds the
    // whole command line and not just the configuration path.
    EXPECT_EQ(call_info.config_path, c.words[0][0] == 'c' ? "cfg.cnf" : "CFG.CNF");
    EXPECT_EQ(call_info.system_directory, c.system_directory);
    EXPECT_EQ(call_info.pcboard_sys_path, c.pcboard_sys_path);
    EXPECT_EQ(call_info.mode_letter, c.mode_letter);
    EXPECT_EQ(call_info.no_paging, c.no_paging);
  }
}

TEST_F(StartupTest, DefaultsFillTheImagesAndTakeComspec) {
  setenv("COMSPEC", "C:\\COMMAND.COM", 1);
  start_with({"CFG.CNF", "C:\\PCB"});
  // The variable can go at once: kit_defaults has already taken its value into call_info.
  unsetenv("COMSPEC");
  EXPECT_EQ(call_info.command_processor, "C:\\COMMAND.COM");
  EXPECT_EQ(call_info.door_batch_path, "C:\\PCB\\$DOOR.BAT");
  EXPECT_EQ(call_info.kit_version, "3.40 of 04-01-91");
  EXPECT_EQ(pcboard_sys.block.display.raw(), "-1");
  EXPECT_EQ(pcboard_sys.block.connect_speed.raw(), "Local");
  EXPECT_EQ(pcboard_sys.block.port_speed.raw(), "19200");
  // A name nobody has filled in is 25 blanks, not an empty text.
  EXPECT_EQ(pcboard_sys.block.full_name.raw(), std::string(25, ' '));
  EXPECT_EQ(user_record.bytes()[107], 0);
  EXPECT_EQ(output_state.line_counter, 0);
}

// The two user records differ in city, so the check on SYSOPVILLE shows that start_local's record
// number 1 chose the first one. Its scratch number 7 joined to the board's archive extension gives
// 7.ZIP.
TEST_F(StartupTest, LocalRunIsTheSysopWithoutPcboardSys) {
  BoardLines lines;
  lines.local_graphics = true;
  make_board(lines, {users_record("THE SYSOP", "SYSOPVILLE", 7), users_record("B", "C")});
  start_with({"CFG.CNF", "BOARD", "LOCAL"});
  kit_startup();  // there is no PCBOARD.SYS: reading it would end the program

  EXPECT_TRUE(call_info.local_mode);
  EXPECT_EQ(call_info.mode_letter, 'K');
  EXPECT_TRUE(call_state.local);
  EXPECT_EQ(call_info.caller_name, "SYSOP");
  EXPECT_EQ(call_info.first_name, "SYSOP");
  EXPECT_EQ(call_info.speed_text, "Local");
  EXPECT_EQ(user_record.city.trimmed(), "SYSOPVILLE");  // record 1
  EXPECT_EQ(pcboard_sys.block.record_number.word(), 1);
  EXPECT_EQ(pcboard_sys.block.minutes_allowed.int16(), 120);
  // Nothing from PCBOARD.SYS: no download limit, and the allowance as the time left.
  Text<255> facts = "@BYTELIMIT@ @BYTESLEFT@ @TIMELEFT@ $TIME$";
  // Expands in place, so facts holds the result afterwards. The two Unlimited come from the
  // allowance of 32767 set by start_local. Fields left as two blanks would read as 0x2020, which
  // is 8224.
  expand_macros(facts);
  EXPECT_EQ(facts, "Unlimited Unlimited 120 120");
  EXPECT_EQ(pcboard_sys.block.logon_time.raw(), "14:00");
  // Minutes since midnight: 14:00 is 840.
  EXPECT_EQ(pcboard_sys.block.logon_minutes.int16(), 14 * 60);
  EXPECT_EQ(pcboard_sys.block.caller_alarm.raw(), "-1");
  EXPECT_EQ(pcboard_sys.block.credit_minutes.int16(), 0);
  EXPECT_EQ(pcboard_sys.block.graphics, 'Y');  // PCBOARD.DAT line 5
  EXPECT_TRUE(output_state.graphics);
  EXPECT_EQ(call_info.scratch_name, "7.ZIP");
  EXPECT_EQ(call_info.mail_name, "7.ZIP");
  EXPECT_EQ(call_info.resource_path, "\\$DOOR.RES");
  // The directory current at the start, by its full name ($PLAY$ shows it).
  EXPECT_EQ(call_info.start_directory, started_in());
  // start_local fills the block in memory only; a local run must not leave a PCBOARD.SYS behind on
  // the board.
  EXPECT_FALSE(std::filesystem::exists("BOARD/PCBOARD.SYS"));
}

// Counterpart of the run above: start_local sets graphics to N first and raises it only after
// PCBOARD.DAT has been loaded, so without the board's switch the N stays.
TEST_F(StartupTest, LocalRunWithoutLocalGraphicsHasNone) {
  make_board(BoardLines{}, {users_record("THE SYSOP", "X")});
  start_with({"CFG.CNF", "BOARD", "LOCAL"});
  kit_startup();
  EXPECT_EQ(pcboard_sys.block.graphics, 'N');
  EXPECT_FALSE(output_state.graphics);
}

TEST_F(StartupTest, RemoteRunTakesTheCallerFromPcboardSys) {
  make_board(BoardLines{}, {users_record("A", "FIRST"), users_record("JOHN DOE", "SECOND")});
  write_file("BOARD/PCBOARD.SYS", pcboard_sys_file("JOHN DOE", 2));
  write_file("DOOR.CNF", "interrupt\r\nstory lines\r\n");
  start_with({"DOOR.CNF", "BOARD"});
  kit_startup();

  EXPECT_FALSE(call_info.local_mode);
  EXPECT_EQ(call_info.mode_letter, '-');
  EXPECT_FALSE(call_state.local);
  EXPECT_EQ(call_info.caller_name, "JOHN DOE");
  EXPECT_EQ(call_info.speed_text, "2400");
  EXPECT_EQ(user_record.city.trimmed(), "SECOND");
  // The first line, upper-cased, asks for the interrupt driver of a remote caller.
  EXPECT_EQ(call_info.serial_driver, SerialDriver::kInterrupt);
  EXPECT_EQ(call_info.start_directory, started_in());
}

// The console's local and graphics flags come from PCBOARD.SYS before the serial driver is
// chosen: a caller at the board's keyboard gets the BIOS driver whatever the door asks for.
TEST_F(StartupTest, RemoteRunGivesTheConsoleTheFlagsOfPcboardSys) {
  struct Case {
    const char* connect_speed;
    char graphics;
    bool local;
    SerialDriver driver;
  };
  const Case cases[] = {
      {"2400 ", 'Y', false, SerialDriver::kInterrupt},
      {"Local", '7', true, SerialDriver::kBios},
  };
  make_board(BoardLines{}, {users_record("A", "FIRST"), users_record("JOHN DOE", "SECOND")});
  write_file("DOOR.CNF", "interrupt\r\nstory lines\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connect_speed);
    std::string sys = pcboard_sys_file("JOHN DOE", 2);
    // Overwrites bytes 18 to 22 in place. The speed must be exactly five characters, hence the
    // blank after 2400, or every later field would shift.
    sys.replace(18, 5, c.connect_speed);
    sys[11] = c.graphics;
    write_file("BOARD/PCBOARD.SYS", sys);
    reset_whole_kit_for_test();
    start_with({"DOOR.CNF", "BOARD"});
    kit_startup();
    EXPECT_EQ(call_state.local, c.local);
    // Only Y counts as graphics; the 7 of the second case leaves it off.
    EXPECT_EQ(output_state.graphics, c.graphics == 'Y');
    EXPECT_EQ(call_info.serial_driver, c.driver);
  }
}

TEST_F(StartupTest, SerialDriverChoice) {
  struct Case {
    const char* first_line;
    bool local;
    SerialDriver driver;
  };
  const Case cases[] = {
      {"interrupt", false, SerialDriver::kInterrupt},
      {"HARDWARE", false, SerialDriver::kInterrupt},
      {"interrupt", true, SerialDriver::kBios},  // a caller at the board's own keyboard
      {"BIOS", false, SerialDriver::kBios},
      {" I", false, SerialDriver::kBios},
      {"", false, SerialDriver::kBios},
  };
  write_file("DOOR.CNF", "");
  for (const Case& c : cases) {
    write_file("DOOR.CNF", std::string(c.first_line) + "\r\nrest\r\n");
    call_info.config_path = "DOOR.CNF";
    // Starts from the opposite value, so a BIOS result must have been set by the call itself.
    call_info.serial_driver = SerialDriver::kInterrupt;
    call_state.local = c.local;
    select_serial_driver();
    EXPECT_EQ(call_info.serial_driver, c.driver) << '"' << c.first_line << '"' << c.local;
  }
}

// The return for NONE comes after the directory has been noted and the BIOS driver set, so both
// still hold without a configuration file.
TEST_F(StartupTest, ConfigNamedNoneIsNotOpened) {
  call_info.config_path = "NONE";  // no such file: opening it would end the program
  call_state.local = false;
  select_serial_driver();
  EXPECT_EQ(call_info.serial_driver, SerialDriver::kBios);
  EXPECT_EQ(startup_state.noted_directory, started_in());
}

TEST_F(StartupDeathTest, MissingConfigFileIsFatalWithCode10000) {
  call_info.config_path = "MISSING.CNF";
  // The empty pattern accepts whatever reaches stderr; the message itself is checked in the log.
  EXPECT_EXIT(select_serial_driver(), testing::ExitedWithCode(99), "");
  std::string log = read_file("$door.err");
  EXPECT_NE(log.find("\r\n Error: [10,000] Can't open: MISSING.CNF\r\n"), std::string::npos) << log;
}

// One word is below the minimum of two. The output capture starts inside the child, because that
// is the process that prints the usage text.
TEST_F(StartupDeathTest, FewerThanTwoParametersShowUsageAndEnd) {
  EXPECT_EXIT(
      {
        start_with({"CFG.CNF"});
        capture_output_until_exit();
        kit_startup();
      },
      testing::ExitedWithCode(99),
      "\\[stdout\\]\nUsage:   PROGRAM CONFIG_FILE SYSTEM_DIR \\[LOCAL\\]\n"
      "Example: lintel lintel.cnf c:\\\\pcb2 LOCAL\n<BEL><BEL>\n");
  std::string log = read_file("$door.err");
  // The message itself begins with a blank and carries no code in brackets, hence the two blanks
  // after "Error:".
  EXPECT_NE(log.find("\r\n Error:  Invalid command parameters\r\n"), std::string::npos) << log;
}

TEST_F(StartupDeathTest, NamesCutTo50AreNeverOpenedAndTheErrorSaysSo) {
  const std::string dir38 = "D" + std::string(37, 'x');  // + "\PCBOARD.SYS" is 50
  const std::string dir39 = dir38 + "y";
  // The first case just fits (38 + 12 = 50), so it fails as an ordinary missing file. One more
  // character makes 51 and cuts the last S of PCBOARD.SYS. The third directory has 69 characters
  // and fills all 50 places by itself, 39 and then 11 of the z, so no file name is left; LOCAL
  // changes the code to 108. The last case cuts the configuration path, which keeps its small
  // letters.
  struct Case {
    std::vector<std::string> words;
    std::string logged;
  } cases[] = {
      {{"CFG.CNF", dir38},
       "[9,990] Can't open: DXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\\PCBOARD.SYS\r\n"},
      {{"CFG.CNF", dir39},
       "[9,990] Can't open: DXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXY\\PCBOARD.SY "
       "(name cut to 50 characters)\r\n"},
      {{"CFG.CNF", dir39 + std::string(30, 'z'), "LOCAL"},
       "[108] Can't open: DXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXYZZZZZZZZZZZ "
       "(name cut to 50 characters)\r\n"},
      {{std::string(51, 'c'), "BOARD"},
       "[10,000] Can't open: " + std::string(50, 'c') + " (name cut to 50 characters)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    // Removes the log of the case before, so that only this case's error can match.
    std::filesystem::remove("$door.err");
    EXPECT_EXIT(
        {
          std::vector<const char*> words;
          for (const std::string& w : c.words) words.push_back(w.c_str());
          start_with(words);
          kit_startup();
        },
        testing::ExitedWithCode(99), "");
    std::string log = read_file("$door.err");
    EXPECT_NE(log.find(" Error: " + c.logged), std::string::npos) << log;
  }
}

// LOCAL is compared with its case, so "local" merely supplies the mode letter l and the run goes
// the remote way.
TEST_F(StartupDeathTest, LowerCaseLocalIsNotLocalMode) {
  make_board(BoardLines{}, {users_record("THE SYSOP", "X")});
  // Not LOCAL mode, so PCBOARD.SYS is needed, and there is none.
  EXPECT_EXIT(
      {
        start_with({"CFG.CNF", "BOARD", "local"});
        kit_startup();
      },
      testing::ExitedWithCode(99), "");
  std::string log = read_file("$door.err");
  EXPECT_NE(log.find(" Error: [9,990] Can't open: BOARD\\PCBOARD.SYS\r\n"), std::string::npos)
      << log;
}

// With a blank caller name every case ends the program; the mode letter decides only whether
// $DOOR.BAT survives. It is deleted for no third word (letter -), N and R, and kept for G, X and a
// small n.
TEST_F(StartupDeathTest, NotLoggedInDeletesTheDoorBatchFileOnlyForItsModeLetters) {
  make_board(BoardLines{}, {users_record("THE SYSOP", "X")});
  write_file("BOARD/PCBOARD.SYS", pcboard_sys_file(" ", 1));  // nobody on line
  struct Case {
    const char* mode;  // nullptr: no third parameter
    bool deleted;
  };
  for (Case c : {Case{nullptr, true}, Case{"N", true}, Case{"R", true}, Case{"G", false},
                 Case{"X", false}, Case{"n", false}}) {
    // Written anew for each case, because the child of the case before may have deleted it from
    // the shared disk.
    write_file("BOARD/$DOOR.BAT", "yarnloom\r\n");
    std::vector<const char*> words = {"CFG.CNF", "BOARD"};
    if (c.mode != nullptr) words.push_back(c.mode);
    EXPECT_EXIT(
        {
          start_with(words);
          kit_startup();
        },
        testing::ExitedWithCode(99), "");
    EXPECT_EQ(std::filesystem::exists("BOARD/$DOOR.BAT"), !c.deleted) << (c.mode ? c.mode : "");
  }
  EXPECT_NE(read_file("$door.err").find("PCBOARD.SYS! U=1\r\n"), std::string::npos);
}

// CAPFILE wins over the node number whenever it holds text; set but empty, it counts as not set.
// Otherwise the name is DEBUG, the node number on a networked board only, and .OUT, so node 3
// gives DEBUG3.OUT.
TEST_F(StartupTest, ResourceNames) {
  struct Case {
    const char* capfile;  // nullptr: not set
    bool networked;
    const char* capture_path;
  };
  const Case cases[] = {
      {nullptr, false, "DEBUG.OUT"},
      {nullptr, true, "DEBUG3.OUT"},
      {"", true, "DEBUG3.OUT"},
      {"C:\\TRACE.TXT", true, "C:\\TRACE.TXT"},
  };
  for (const Case& c : cases) {
    if (c.capfile) {
      setenv("CAPFILE", c.capfile, 1);
    } else {
      unsetenv("CAPFILE");
    }
    board_config.networked = c.networked;
    savestr(board_config.node_number, "3");
    board_config.archive_extension = ".ARJ";
    user_record.scratch_number = 12;
    set_resource_names();
    EXPECT_EQ(call_info.debug_capture_path, c.capture_path);
    EXPECT_EQ(call_info.scratch_name, "12.ARJ");
    EXPECT_EQ(call_info.mail_name, "12.ARJ");
  }
  // The last case leaves CAPFILE set, and the environment belongs to the whole process, so later
  // tests would write their capture there.
  unsetenv("CAPFILE");
}

TEST_F(StartupTest, TraceSwitchOpensTheCaptureAndNotesTheCaller) {
  make_board(BoardLines{}, {users_record("THE SYSOP", "X")});
  setenv("LTLDEBUG", "ON", 1);
  start_with({"CFG.CNF", "BOARD", "LOCAL"});
  // Cleared before kit_startup: the switch has been read by then, and kit_startup looks only at
  // the stored trace_switch.
  unsetenv("LTLDEBUG");
  kit_startup();
  ASSERT_TRUE(debug_capture_is_open());
  close_debug_capture();
  // The name is DEBUG.OUT because CAPFILE is not set and the board has no network. Local and SYSOP
  // are the speed and name given by start_local, which must therefore run before the line is
  // written.
  EXPECT_EQ(read_file("DEBUG.OUT"), "04-01-91 14:00 (Local) SYSOP\r\n");
}

}  // namespace
}  // namespace lifecycle_test

}  // namespace lintel
