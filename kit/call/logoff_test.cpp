// The logoff of a call that ended inside the door, and the closing around it.
#include <gtest/gtest.h>

#include <string>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_files.h"
#include "kit/call/call_test_fixture.h"
#include "kit/call/closing.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/util/heap_text.h"

namespace lintel {

namespace lifecycle_test {
namespace {

// Puts a caller in mid-call on a small board, with the call already marked as ended, and gathers
// what the local screen gets. A test moves the clock, runs logoff_accounting and compares screen_,
// the caller log and the records in memory.
class LogoffTest : public LifecycleTest {
 protected:
  void TearDown() override {
    // The writer belongs to the process, so it is taken out here and later output no longer lands
    // in screen_.
    platform_set_stdout_writer(nullptr);
    LifecycleTest::TearDown();
  }

  // A remote caller on a board (networked on node 3 when asked), logged on and the door
  // started at hh:mm of 04-01-91. The tests then let time pass to the end of the call
  // (platform_clock_pass_until moves both clocks, as time passing does); a clock set during
  // the call moves the wall clock alone (platform_clock_shift_wall_ms).
  void start_call(int logon_hour, int logon_minute, const BoardLines& lines = BoardLines{},
                  char mode = 'R') {
    user_ = users_record("JOHN DOE", "TWO");
    // Bytes 87 to 92 hold the date of the last call. It is the day of the logon, so the 40 minutes
    // below still count towards that day.
    user_.replace(87, 6, "910401");
    user_[183] = 40;  // minutes used today before this call
    make_board(lines, {users_record("THE SYSOP", "ONE"), user_});
    write_file("BOARD/PCBOARD.SYS", pcboard_sys_file("JOHN DOE", 2));
    platform_clock_set_fake(1991, 4, 1, logon_hour, logon_minute, 0);
    std::string mode_word(1, mode);
    start_with({"NONE", "BOARD", mode_word.c_str()});
    kit_startup();
    PcboardSysBlock& b = pcboard_sys.block;
    b.logon_minutes.set_int16(static_cast<std::int16_t>(60 * logon_hour + logon_minute));
    char hhmm[6];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", logon_hour, logon_minute);
    b.logon_time.set(hhmm);
    b.minutes_allowed.set_int16(60);
    // Credit, conference time and adjustment start at zero, so a test sees only elapsed time
    // unless it sets one of them.
    b.credit_minutes.set_int16(0);
    b.conference_add_time.set_int16(0);
    b.time_adjustment.set_int16(0);
    call_state.call_ended = true;
    capture_screen();  // after the start-up, which gives the local console the screen
  }
  void capture_screen() {
    screen_.clear();
    platform_set_stdout_writer([](std::string_view bytes) { screen_ += bytes; });
  }
  static std::string caller_log() { return read_file(caller_log_file_); }
  static std::string log_line_of(std::string text) {
    // Pads or cuts the text to 62 characters, which with CR and LF makes the 64-byte records the
    // tests step through.
    text.resize(62, ' ');
    return text + "\r\n";
  }

  // Static, so the captureless writer can reach it; it outlives a test, which is why
  // capture_screen clears it first.
  static inline std::string screen_;
  // A test that changes this name has to put it back, since the next test in the process would
  // read the other log.
  static inline std::string caller_log_file_ = "BOARD/CALLER";
  std::string user_;
};

const std::string kStars(62, '*');

TEST_F(LogoffTest, ACallPastMidnightCountsOnlyTheNewDaysMinutesForThatDay) {
  start_call(23, 50);
  // Twenty minutes pass and the logoff counts 21, one more than the difference. Ten of them fall
  // after midnight and count as 11; the earlier 40 belong to 04-01 and are dropped.
  platform_clock_pass_until(1991, 4, 2, 0, 10, 0);
  logoff_accounting();
  EXPECT_NE(screen_.find("Minutes Used: 21"), std::string::npos);
  EXPECT_EQ(user_record.last_call_date.raw(), "910402");
  EXPECT_EQ(user_record.last_call_time.raw(), "23:50");
  EXPECT_EQ(user_record.minutes_today.int16(), 11);
  EXPECT_EQ(caller_log(), log_line_of("      Minutes Used: 21") +
                              log_line_of("04-02-91 (00:10)  JOHN DOE Off Abnormally") +
                              log_line_of(kStars));
  EXPECT_TRUE(call_state.closing_marker);
  EXPECT_FALSE(closing_state.event_ran);
}

TEST_F(LogoffTest, AClockSetDuringTheCallChargesOnlyTheTimeThatPassed) {
  constexpr std::int64_t kMinuteMs = 60000;
  struct Case {
    int logon_hour, logon_minute;
    std::int64_t shift_minutes;  // at the menu, ten minutes into the call
    const char* date_after;
    std::int16_t today_after;
    const char* off_line;
  } cases[] = {
      {14, 0, -30, "910401", 40 + 16, "04-01-91 (13:45)  JOHN DOE Off Abnormally"},
      {14, 0, 60, "910401", 40 + 16, "04-01-91 (15:15)  JOHN DOE Off Abnormally"},
      // Back a day: the clock's date is the caller's day now.
      {14, 0, -24 * 60 + 1, "910331", 16, "03-31-91 (14:16)  JOHN DOE Off Abnormally"},
      // Forward past midnight: a new day, whose minutes are the call's, as the clock shows.
      {23, 30, 60, "910402", 16, "04-02-91 (00:45)  JOHN DOE Off Abnormally"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift_minutes);
    // Each row starts from a fresh kit, since a logoff leaves marks such as closing_marker behind.
    reset_whole_kit_for_test();
    start_call(c.logon_hour, c.logon_minute);
    platform_clock_advance_ms(10 * kMinuteMs);
    platform_clock_shift_wall_ms(c.shift_minutes * kMinuteMs);
    // With the ten minutes before, 15.5 minutes really pass, and 15 whole ones plus one make 16.
    // In the first row the wall clock goes from 14:10 to 13:40 and ends at 13:45, the time in the
    // off line.
    platform_clock_advance_ms(5 * kMinuteMs + 30000);
    std::filesystem::remove(caller_log_file_);
    logoff_accounting();
    EXPECT_NE(screen_.find("Minutes Used: 16\r\n"), std::string::npos) << screen_;
    EXPECT_EQ(user_record.minutes_today.int16(), c.today_after);
    EXPECT_EQ(user_record.last_call_date.raw(), c.date_after);
    EXPECT_EQ(caller_log(), log_line_of("      Minutes Used: 16") + log_line_of(c.off_line) +
                                log_line_of(kStars));
  }
}

TEST_F(LogoffTest, CreditBeyondTheDaysMinutesLeavesNoneAndABlankLogonCountsFromTheStart) {
  start_call(14, 0);
  // 3 + 11 - 30 would be -16; the total stops at 0.
  user_record.minutes_today.set_int16(3);
  pcboard_sys.block.credit_minutes.set_int16(30);
  // Read as a number this would be 8224, more than the 1440 minutes of a day. The count runs from
  // the start at 14:00 instead, so ten minutes still give 11.
  pcboard_sys.block.logon_minutes.set(0x2020);  // two blanks
  platform_clock_pass_until(1991, 4, 1, 14, 10, 0);
  logoff_accounting();
  EXPECT_NE(screen_.find("Minutes Used: 11\r\n"), std::string::npos) << screen_;
  EXPECT_EQ(user_record.minutes_today.int16(), 0);
}

TEST_F(LogoffTest, TheLogoffFileIsShownWholeWithoutAPromptAfterTheCallEnded) {
  start_call(14, 0);
  // Thirty lines at ten to a page, with two stop tokens among them, would halt a listing that
  // still prompted.
  user_record.page_length = 10;
  std::string file;
  for (int i = 1; i <= 30; ++i) {
    file += "Goodbye line " + std::to_string(i) + "\r\n";
    if (i == 12) file += "@WAIT@\r\n";
    if (i == 20) file += "@PAUSE@\r\n";
  }
  write_file("BOARD/LOGOFF", file);
  savestr(board_config.logoff_display_file, "BOARD\\LOGOFF");
  platform_clock_pass_until(1991, 4, 1, 14, 30, 0);
  std::uint64_t before = platform_monotonic_ms();
  logoff_accounting();
  EXPECT_EQ(platform_monotonic_ms(), before);  // no wait: each one moves the fake clock
  for (int i = 1; i <= 30; ++i) {
    EXPECT_NE(screen_.find("Goodbye line " + std::to_string(i) + "\r\n"), std::string::npos) << i;
  }
  EXPECT_EQ(screen_.find("More:"), std::string::npos);
  EXPECT_EQ(screen_.find("Press (Enter)"), std::string::npos);
  // The file has to come before the accounting, not merely appear.
  EXPECT_LT(screen_.find("Goodbye line 30"), screen_.find("Minutes Used: 31"));
}

TEST_F(LogoffTest, TheSameDayAddsTheCallLessTheSysopsCredit) {
  start_call(14, 0);
  pcboard_sys.block.credit_minutes.set_int16(5);
  platform_clock_pass_until(1991, 4, 1, 14, 20, 0);
  logoff_accounting();
  // The credit comes off the day's total: 61 less 5 gives 56.
  EXPECT_EQ(user_record.minutes_today.int16(), 40 + 21 - 5);
  EXPECT_EQ(user_record.last_call_date.raw(), "910401");
}

TEST_F(LogoffTest, TheOffLineNamesTheNodeAndTheWayTheCallEnded) {
  BoardLines networked;
  networked.networked = true;
  networked.node = "3";
  caller_log_file_ = "BOARD/CALLER3";
  start_call(14, 0, networked, 'G');
  platform_clock_pass_until(1991, 4, 1, 14, 30, 0);
  logoff_accounting();
  caller_log_file_ = "BOARD/CALLER";
  std::string log = read_file("BOARD/CALLER3");
  EXPECT_EQ(log.substr(64, 64), log_line_of("04-01-91 (14:30) (3) JOHN DOE Off Automatically"));
  for (std::size_t at = 0; at < log.size(); at += 64) {
    EXPECT_EQ(log.substr(at + 62, 2), "\r\n") << at;
  }
}

TEST_F(LogoffTest, ADueEventIsHandedToTheBoardAndLogged) {
  start_call(13, 0);
  board_config.event_set = true;
  board_config.event_time = "14:00";
  write_file("BOARD/EVENT.SYS", "echo the event\r\n");
  // The clock stands exactly at the event's time, which already counts as due.
  platform_clock_pass_until(1991, 4, 1, 14, 0, 0);
  logoff_accounting();
  EXPECT_TRUE(closing_state.event_ran);
  EXPECT_FALSE(std::filesystem::exists("BOARD/EVENT.SYS"));
  EXPECT_EQ(read_file("BOARD/EVENT.BAT"), "echo the event\r\n");
  std::string log = caller_log();
  // Must hold before the next check: substr throws when its start lies beyond the end of a shorter
  // log.
  ASSERT_EQ(log.size(), 5u * 64);
  EXPECT_EQ(log.substr(3 * 64),
            log_line_of("      Scheduled Event ran at 14:00") + log_line_of(kStars));
  EXPECT_EQ(screen_.find("Scheduled Event"), std::string::npos);  // logged only
}

TEST_F(LogoffTest, AnEventNotDueYetStaysWhereItIs) {
  start_call(13, 0);
  board_config.event_set = true;
  board_config.event_time = "15:00";
  write_file("BOARD/EVENT.SYS", "echo the event\r\n");
  platform_clock_pass_until(1991, 4, 1, 14, 0, 0);
  logoff_accounting();
  EXPECT_FALSE(closing_state.event_ran);
  EXPECT_TRUE(std::filesystem::exists("BOARD/EVENT.SYS"));
}

TEST_F(LogoffTest, TheSysopsRequestToEndTheBoard) {
  struct Case {
    char request;
    bool exit_to_dos;
    char request_after;
    bool endpcb;
  };
  // An X already there creates ENDPCB. exit_to_dos turns a blank into X without creating the file,
  // and an N stands against it.
  for (const Case& c : {Case{'X', false, 'X', true}, Case{' ', true, 'X', false},
                        Case{'N', true, 'N', false}, Case{' ', false, ' ', false}}) {
    // The rows share one directory, and a leftover file would pass for this row's.
    std::filesystem::remove("BOARD/ENDPCB");
    reset_whole_kit_for_test();
    start_call(14, 0);
    pcboard_sys.block.sysop_request = c.request;
    board_config.exit_to_dos = c.exit_to_dos;
    logoff_accounting();
    EXPECT_EQ(pcboard_sys.block.sysop_request, c.request_after) << c.request << c.exit_to_dos;
    EXPECT_EQ(std::filesystem::exists("BOARD/ENDPCB"), c.endpcb) << c.request;
  }
}

TEST_F(LogoffTest, TheClosingWritesTheCallersDayBackAndBlanksTheCallersFacts) {
  // kit_close ends the process, so it runs in the child of the exit check. The parent's memory
  // does not change; the files the child wrote are what can be compared.
  EXPECT_EXIT(
      {
        start_call(14, 0);
        platform_clock_pass_until(1991, 4, 1, 14, 30, 0);
        kit_close();
      },
      testing::ExitedWithCode(0), "");
  std::string users = read_file("BOARD/USERS");
  ASSERT_EQ(users.size(), 800u);
  // Thirty minutes count as 31, giving 71. The caller is the second of two 400-byte records.
  EXPECT_EQ(static_cast<unsigned char>(users[400 + 183]), 40 + 31);
  EXPECT_EQ(users.substr(400 + 87, 11), "91040114:00");
  std::string sys = read_file("BOARD/PCBOARD.SYS");
  ASSERT_EQ(sys.size(), 144u);
  EXPECT_EQ(sys.substr(9, 119), std::string(119, ' '));
  EXPECT_EQ(caller_log().size(), 3u * 64);
}

}  // namespace
}  // namespace lifecycle_test

}  // namespace lintel
