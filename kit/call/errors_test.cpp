/*
 * Runs the fatal path, the run-time error hook and the checked record calls to their real end and
 * checks what they leave behind. A call that ends the program runs in a child process under
 * EXPECT_EXIT, so its changes in memory are lost and the parent judges it by exit code, stderr
 * text and the "$door.err" left on disk. Output captured in the child reaches stderr between
 * "[stdout]" and "[end]" when the exit chain runs. The log is appended to, so loops over cases
 * delete it before each run.
 */
#include "kit/call/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_files.h"
#include "kit/call/call_test_fixture.h"
#include "kit/console/input.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/files/dos_file_layer.h"
#include "kit/line/serial_line_test_support.h"
#include "kit/line/serial_port.h"
#include "kit/line/sysop_screen.h"
#include "kit/util/dates.h"
#include "kit/util/heap_text.h"
#include "platform/screen/text_screen.h"
#include "platform/time/timeslice.h"

namespace lintel {

namespace lifecycle_test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

class ErrorsTest : public LifecycleTest {
 protected:
  // The caller's name and node number set here fill @USER@ and $NODE$ in the header of the fatal
  // path; kHeader spells out the result and must change with them.
  void SetUp() override {
    LifecycleTest::SetUp();
    pcboard_sys_defaults();  // the local screen shows output
    call_info.caller_name = "JOHN DOE";
    savestr(board_config.node_number, "1");
  }

  // What went to the local screen since the test began, CR LF as a line end.
  static std::string local_screen() {
    std::string shown;
    for (char c : captured_stdout()) {
      if (c != '\r') shown += c;
    }
    return shown;
  }
  static void capture_local_screen() {
    captured_stdout().clear();
    platform_set_stdout_writer([](std::string_view b) { captured_stdout().append(b); });
  }
};
using ErrorsDeathTest = ErrorsTest;

// The header template of take_fatal_path after expansion. Date and time are part of it, so
// comparisons hold only while the kit's clock reads 14:00 on that day.
constexpr const char* kHeader = "04-01-91 14:00 (1) JOHN DOE in Lintel 3.40 of 04-01-91";

TEST_F(ErrorsDeathTest, FatalErrorLogsTwoLinesShowsTheMessageAndEndsWith99) {
  struct Case {
    bool local;
    std::string display;  // the local display switch of PCBOARD.SYS
    std::string local_screen;
  };
  const std::string header = kHeader;
  // With the display on, the path's first newline shows as the leading "\n"; with it off that
  // newline is lost, and header and message arrive through write_local_line instead. The "Fatal
  // Error!" line appears just where local is false.
  const Case cases[] = {
      {true, "-1", "\n" + header + "\nLost DISK C\n\n(15 second delay) Press (Enter): <BEL><BEL>"},
      {false, "-1",
       "\n" + header + "\nLost DISK C\n\nFatal Error!  Returning to system...\n" +
           "(15 second delay) Press (Enter): <BEL><BEL>"},
      // Switched off, or never read from a short PCBOARD.SYS: the error is still shown.
      {true, " 0", header + "\nLost DISK C\n\n(15 second delay) Press (Enter): <BEL><BEL>"},
      {true, std::string(2, '\0'),
       header + "\nLost DISK C\n\n(15 second delay) Press (Enter): <BEL><BEL>"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("$door.err");
    call_state.local = c.local;
    // The switch is two raw bytes, copied by length because one case holds NULs, at which a string
    // copy would stop.
    std::memcpy(pcboard_sys.block.display.bytes, c.display.data(), 2);
    call_info.mode_letter = 'R';  // no "Carrier Lost ..." from the missing serial port
    macro_slots.slot3 = "DISK C";
    // Both markers are in the expected text, so the whole local output is compared and a message
    // shown twice would fail.
    EXPECT_EXIT(
        {
          capture_output_until_exit();
          install_error_hooks();
          fatal_error("Lost $3$");
        },
        testing::ExitedWithCode(99), HasSubstr("[stdout]" + c.local_screen + "[end]"));
    EXPECT_EQ(read_file("$door.err"), header + "\r\n Lost DISK C\r\n");
  }
}

// The exit procedure is a plain function pointer and can capture nothing, so the start time and
// the next procedure in the chain are kept in statics.
std::int64_t& fatal_path_start_ms() {
  static std::int64_t start = 0;
  return start;
}
ExitProc& exit_proc_after_timing() {
  static ExitProc proc = nullptr;
  return proc;
}
// Hands the chain back first, so that the capture's exit procedure still runs after this one. That
// order is why "[took" stands before the captured screen text in the expected pattern.
void print_time_taken_at_exit() {
  runtime_exit.exit_proc = exit_proc_after_timing();
  // Whole seconds, rounded down: 15.4 s prints 15. The pause alone is 150 rounds of 100 ms; at a
  // second a byte, the 36 characters of the "Fatal Error!" line would push the total past 50.
  std::int64_t seconds = (platform_monotonic_ms() - fatal_path_start_ms()) / 1000;
  std::fprintf(stderr, "[took %lld s]\n", static_cast<long long>(seconds));
}

// A caller who has gone gets nothing: on a dead line each byte of the message would wait out
// the BIOS's time-out, a second each, before the 15-second pause.
TEST_F(ErrorsDeathTest, NothingIsSentToALineWithoutACaller) {
  for (bool door_hung_up : {false, true}) {
    SCOPED_TRACE(door_hung_up);
    std::filesystem::remove("$door.err");
    // A local call would skip both the carrier check and the "Fatal Error!" line, leaving nothing
    // to measure.
    call_state.local = false;
    std::memcpy(pcboard_sys.block.display.bytes, "-1", 2);
    call_state.call_ended = true;
    EXPECT_EXIT(
        {
          serial_port.port_number = 1;
          SerialTestLine caller(ComDriver::kBios);
          if (door_hung_up) {
            // The line is dropped from the door's side here and from the caller's side below;
            // either way sending must stop while the local screen still shows the text.
            com_hangup();
          } else {
            caller.hang_up();
          }
          platform_give_up_time();  // the line sees its far end gone
          capture_output_until_exit();
          exit_proc_after_timing() = runtime_exit.exit_proc;
          runtime_exit.exit_proc = print_time_taken_at_exit;
          install_error_hooks();
          fatal_path_start_ms() = platform_monotonic_ms();
          fatal_error("Lost DISK C");
        },
        testing::ExitedWithCode(99),
        ContainsRegex("\\[took 1[56] s\\].*\nLost DISK C\n\nFatal Error!  Returning to "
                      "system\\.\\.\\.\n\\(15 second delay\\)"));
    EXPECT_EQ(read_file("$door.err"), std::string(kHeader) + "\r\n Lost DISK C\r\n");
  }
}

TEST_F(ErrorsDeathTest, ANameInASlotIsShownAsItIsNotExpandedAgain) {
  call_state.local = true;
  std::memcpy(pcboard_sys.block.display.bytes, "-1", 2);
  // The path expands the message twice from its original form, once for the log and once inside
  // show_and_log. Expanding an already expanded text would turn this into "JOHN DOE.TXT", so
  // screen and log are both checked.
  macro_slots.slot3 = "@USER@.TXT";
  EXPECT_EXIT(
      {
        capture_output_until_exit();
        install_error_hooks();
        fatal_error("Lost $3$");
      },
      testing::ExitedWithCode(99), HasSubstr("\nLost @USER@.TXT\n"));
  EXPECT_NE(read_file("$door.err").find("\r\n Lost @USER@.TXT\r\n"), std::string::npos);
}

TEST_F(ErrorsDeathTest, FatalErrorAppendsToAnExistingLog) {
  write_file("$door.err", "earlier\r\n");
  // No install_error_hooks is needed here: that hook turns run-time errors into the fatal path,
  // while fatal_error reaches it directly.
  EXPECT_EXIT(fatal_error("second"), testing::ExitedWithCode(99), "");
  EXPECT_EQ(read_file("$door.err"), "earlier\r\n" + std::string(kHeader) + "\r\n second\r\n");
}

// A failed text_append makes append_to_fatal_log return quietly, so the message must still reach
// the screen and the exit code stays 99.
TEST_F(ErrorsDeathTest, LogThatCannotBeWrittenIsSkipped) {
  std::filesystem::create_directory("$door.err");  // a directory cannot be opened as a file
  EXPECT_EXIT(
      {
        capture_output_until_exit();
        install_error_hooks();
        fatal_error("still shown");
      },
      testing::ExitedWithCode(99), HasSubstr(std::string(kHeader) + "\nstill shown\n"));
}

TEST_F(ErrorsDeathTest, PrefixedErrorRingsTwiceAndSaysError) {
  EXPECT_EXIT(
      {
        capture_output_until_exit();
        install_error_hooks();
        fatal_error_prefixed("Something broke");
      },
      testing::ExitedWithCode(99),
      HasSubstr(std::string("[stdout]<BEL><BEL>\n\n") + kHeader + "\nError: Something broke\n"));
  // The prefix is part of the message and so is logged too; the bells are not.
  EXPECT_EQ(read_file("$door.err"), std::string(kHeader) + "\r\n Error: Something broke\r\n");
}

TEST_F(ErrorsDeathTest, RuntimeErrorBecomesTheFatalPathWithoutPrefix) {
  // The hook clears has_error_address before it calls fatal_error, which keeps the run-time's own
  // report off stderr and replaces exit code 106 with 99.
  EXPECT_EXIT(
      {
        install_error_hooks();
        runtime_error(kErrorInvalidNumericFormat);
      },
      testing::ExitedWithCode(99), Not(HasSubstr("Runtime error 106 at")));
  std::string log = read_file("$door.err");
  // The address depends on the build, so just its form is checked: two words of four hex digits.
  EXPECT_THAT(log, ContainsRegex("\r\n Runtime error: 106 PC=[0-9A-F]{4}:[0-9A-F]{4}\r\n$"));
  // The match is case-sensitive: "Runtime error: " has a small e and does not count as the prefix.
  EXPECT_THAT(log, Not(HasSubstr("Error: ")));
}

// halt(0) leaves no error address, so the hook restores the earlier procedure and returns. The
// empty "[stdout][end]" proves that procedure still ran.
TEST_F(ErrorsDeathTest, ExitHookPassesANormalEndOn) {
  EXPECT_EXIT(
      {
        capture_output_until_exit();  // an earlier exit procedure
        install_error_hooks();
        halt(0);
      },
      testing::ExitedWithCode(0), HasSubstr("[stdout][end]"));
  EXPECT_FALSE(std::filesystem::exists("$door.err"));
}

TEST_F(ErrorsDeathTest, CantOpenShowsTheCodeWithCommasAndTheName) {
  struct Case {
    std::uint16_t code;
    const char* shown;
  };
  for (Case c : {Case{kCantOpenDoorConfig, "[10,000]"}, Case{kCantOpenBoardConfig, "[108]"},
                 Case{kCantOpenPcboardSysRead, "[9,990]"}}) {
    std::filesystem::remove("$door.err");
    EXPECT_EXIT(
        {
          file_open("C:DOOR.CNF", 0);  // the name the file layer was last given
          cant_open_error(c.code);
        },
        testing::ExitedWithCode(99), "");
    EXPECT_EQ(read_file("$door.err"),
              std::string(kHeader) + "\r\n Error: " + c.shown + " Can't open: C:DOOR.CNF\r\n");
  }
}

class RecordTest : public ErrorsTest {
 protected:
  void SetUp() override {
    ErrorsTest::SetUp();
    // Two records of 400 bytes: index 0 holds the A's, index 1 the B's.
    write_file("USERS", std::string(400, 'A') + std::string(400, 'B'));
  }
  // Cuts out what follows the header's CR LF, less the final CR LF. For "H\r\n Error: x\r\n", 14
  // bytes, start is 3 and the length 14 - 3 - 2 = 9. REQUIRES: a log with a single entry, or later
  // entries come back as well.
  static std::string second_log_line() {
    std::string log = read_file("$door.err");
    std::size_t start = log.find("\r\n") + 2;
    return log.substr(start, log.size() - start - 2);
  }
};
using RecordDeathTest = RecordTest;

TEST_F(RecordTest, ReadsAndWritesWholeRecordsByIndex) {
  std::uint8_t record[400];
  read_record("USERS", 1, record);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 400), std::string(400, 'B'));

  std::memset(record, 'C', sizeof record);
  write_record("USERS", 0, record);
  write_record("USERS", 2, record);  // an index equal to the count appends
  EXPECT_EQ(read_file("USERS"),
            std::string(400, 'C') + std::string(400, 'B') + std::string(400, 'C'));
}

TEST_F(RecordDeathTest, RecordFailuresName) {
  struct Case {
    const char* name;
    std::string users;
    bool write;
    std::uint16_t index;
    const char* message;
  };
  // EOF counts whole records, and an index equal to it passes the bounds check. Index 2 of 2
  // therefore fails in the read itself, at P = 2 * 400 = 800, with N=0; a file of 1000 bytes still
  // counts 2 records and gives N=200 there.
  const Case cases[] = {
      {"USERS", "", false, 3, " Error: ATTEMPTED READ BEYOND EOF, FN=USERS N=3 EOF=2"},
      {"USERS", "", false, 65535, " Error: ATTEMPTED READ BEYOND EOF, FN=USERS N=65,535 EOF=2"},
      {"USERS", "", false, 2, " Error: READ FAILURE, FN=USERS B=400 N=0 P=800"},
      // Half a record at the end: not counted, and read short.
      {"USERS", std::string(1000, 'x'), false, 2,
       " Error: READ FAILURE, FN=USERS B=400 N=200 P=800"},
      {"USERS", "", true, 3, " Error: ATTEMPTED WRITE BEYOND EOF, FN=USERS N=3 EOF=2"},
      {"NOUSERS", "", false, 0, " Error: [9,999] Can't open: NOUSERS"},
      {"NOUSERS", "", true, 0, " Error: [9,998] Can't open: NOUSERS"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("$door.err");
    // An empty text keeps the USERS file as it stands, so the write case after the 1000-byte one
    // runs on that file; 1000 / 400 still gives EOF=2.
    if (!c.users.empty()) write_file("USERS", c.users);
    std::uint8_t record[400] = {};
    EXPECT_EXIT(
        {
          if (c.write) {
            write_record(c.name, c.index, record);
          } else {
            read_record(c.name, c.index, record);
          }
        },
        testing::ExitedWithCode(99), "");
    EXPECT_EQ(second_log_line(), c.message);
  }
}

TEST_F(ErrorsTest, FifteenSecondPauseWaitsUnlessAKeyIsWaiting) {
  std::int32_t start = seconds_now();
  fifteen_second_pause();
  std::int32_t waited = seconds_now() - start;
  EXPECT_GE(waited, 15);
  // Two whole-second readings 15 s apart can differ by 16 when the wait runs slightly over.
  EXPECT_LE(waited, 16);

  platform_screen_push_keys("x");
  start = millis_now();
  fifteen_second_pause();
  // One round's delay is 100 ms, so this proves that the waiting key made all 150 rounds skip
  // theirs.
  EXPECT_LT(millis_now() - start, 100);
  ASSERT_TRUE(con_key_pressed());  // the key was not read
  EXPECT_EQ(con_read_key(), 'x');
}

}  // namespace
}  // namespace lifecycle_test

}  // namespace lintel
