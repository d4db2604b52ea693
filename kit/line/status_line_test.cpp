/*
 * Checks the status area by drawing it on the test screen and reading back text, attributes and
 * cursor position. The fixture rebuilds the kit's global state, fills in one caller and lets
 * status_init draw the first view. A test then changes those globals, calls status_line and
 * compares columns on the two bottom rows. Since the state is global, the fixture resets it before
 * and after a test.
 */
#include "kit/line/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"
#include "kit/board/pcboard_users.h"
#include "kit/line/sysop_screen.h"
#include "kit/util/heap_text.h"
#include "platform/screen/text_screen.h"
#include "platform/time/clock.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace {

// What the sysop's keys would report: the output switches.
StatusLineSwitches switches;
// Reads the variable at call time, so a test can change switches after registration and the next
// status_line(0) shows it.
StatusLineSwitches test_switches() {
  return switches;
}

class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override { start(25); }
  void TearDown() override {
    reset_whole_kit_for_test();
    platform_clock_use_host();
  }
  // A remote caller on a 2400 connection with error correction, logged on at 09:05.
  static void start(int rows) {
    platform_clock_set_fake(1991, 4, 1, 12, 34, 0);
    reset_whole_kit_for_test();
    platform_screen_reset_for_test(rows);
    sysop_screen.started = false;
    con_startup();
    switches = StatusLineSwitches{};
    // Must come before status_init, whose mode 0 drawing calls the source through its pointer.
    set_status_line_source(test_switches);
    PcboardSysBlock& sys = pcboard_sys.block;
    set_flag(sys.error_correcting, true);
    sys.logon_time.set("09:05");
    sys.sysop_request = ' ';
    call_info.speed_text = "2400";
    call_info.caller_name = "JOHN DOE";
    call_info.effective_security = 20;
    call_info.current_conference = 0;
    // Gives mode 2 three pages, starting at 0, 70 and 140; from 140 the next start, 210, is not
    // below 150, so it wraps to 0.
    call_info.highest_conference_number = 150;
    user_record.city.set("SPRINGFIELD, IL");
    user_record.last_call_date.set("910328");
    user_record.calls.set(42);
    user_record.uploads.set(3);
    user_record.downloads.set(17);
    // Shown in units of 1024 bytes: 10240 becomes 10k and 204800 below becomes 200k.
    user_record.total_uploaded = mbf_double_of(10240);
    user_record.total_downloaded = mbf_double_of(204800);
    user_record.business_phone.set("217-555-0100");
    user_record.home_phone.set("217-555-0199");
    user_record.expiration_date.set("911231");
    user_record.password.set("SECRET");
    user_record.comment1.set("first comment");
    user_record.comment2.set("second comment");
    // With the cursor above the status rows, status_init has nothing to scroll up.
    con_gotoxy(1, 1);
    status_init();
  }
  static std::string row(int r) { return platform_screen_row_text(r); }
  // Columns count from 1 as on the screen, while substr counts from 0.
  static std::string cut(int r, int column, std::size_t n) { return row(r).substr(column - 1, n); }
};

TEST_F(StatusLineTest, NormalViewShowsTheCallAndTheCallerField_by_field) {
  std::string line1 = row(24);
  EXPECT_EQ(line1.substr(0, 37), " (2400E) JOHN DOE - SPRINGFIELD, IL  ");
  // The program name ends at column 66, then the logon time, the request, the time of day.
  EXPECT_EQ(cut(24, 61, 19), "Lintel 09:05 12:34 ");
  // Column 73 holds the sysop request, drawn in the blink colour even when it is blank.
  EXPECT_EQ(platform_screen_cell(73, 24).attr, kBlinkAttribute);
  EXPECT_EQ(platform_screen_cell(2, 24).attr, kInverseAttribute);
  // No text is written to column 80; its colour comes from the clear to end of line in pad().
  EXPECT_EQ(platform_screen_cell(80, 24).attr, kInverseAttribute);
  std::string line2 = row(25);
  EXPECT_EQ(line2.substr(0, 62), " (03-28-91)  #On=42  Sec0=20  Up=3/10k  Dn=17/200k  ()        ");
  EXPECT_EQ(cut(25, 66, 15), "0 (Home)=Help  ");
  EXPECT_EQ(platform_screen_cell(80, 25).attr, kInverseAttribute);
}

TEST_F(StatusLineTest, NormalViewShowsTheSwitchesTheRequestAndTheActivity) {
  PcboardSysBlock& sys = pcboard_sys.block;
  set_flag(sys.printer, true);
  set_flag(sys.page_bell, true);
  set_flag(sys.caller_alarm, true);
  sys.sysop_request = 'X';
  switches.printer_echo = true;
  switches.debug_capture_open = true;
  call_state.activity_code = '7';
  board_config.networked = true;
  savestr(board_config.node_number, "3");
  call_info.effective_security = 0;  // no caller figures
  status_line(0);
  EXPECT_EQ(row(24).substr(0, 10), "3 (2400E) ");
  EXPECT_EQ(platform_screen_cell(1, 24).attr, kNormalAttribute);
  // Still column 73 although the node number widens the prefix, because the program name is placed
  // by column.
  EXPECT_EQ(cut(24, 73, 1), "X");
  // Without caller figures the brackets come first: PBA inside them is from PCBOARD.SYS, PF after
  // them from the registered source.
  EXPECT_EQ(row(25).substr(0, 10), "  (PBA)PF ");
  EXPECT_EQ(cut(25, 66, 14), "7 (Home)=Help ");
}

TEST_F(StatusLineTest, KeyHelpAndCallerDetails) {
  status_line(1);
  const std::string help =
      "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v3.4";
  EXPECT_EQ(row(24), help + std::string(80 - help.size(), ' '));
  EXPECT_EQ(row(25).substr(0, 79),
            "  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ");
  status_line(3);
  EXPECT_EQ(row(24).substr(0, 64),
            "  217-555-0100  /  217-555-0199   E/D: 911231  P/W: ************");
  EXPECT_EQ(row(24).find("SECRET"), std::string::npos);
  // Fields are drawn at full width, so 13 characters plus 17 blanks, and 14 plus 16, fill 30
  // columns each.
  EXPECT_EQ(row(25).substr(0, 73), "  C1: " + std::string("first comment").append(17, ' ') +
                                       "   C2: " + std::string("second comment").append(16, ' '));
}

TEST_F(StatusLineTest, AreasStepThroughTheConferencesSeventyAtATime) {
  const std::string first =
      "M.........1.........2.........3.........4.........5.........6.........";
  // A hundreds digit takes the column before the tens digit.
  const std::string second =
      "7.........8.........9........10........11........12........13.........";
  std::string third = "4........15";
  third += std::string(70 - third.size(), ' ');
  // The fixture last drew mode 0, so the first call starts at conference 0; the fourth wraps back
  // to it.
  for (const std::string& expected : {first, second, third, first}) {
    status_line(2);
    // One prefix blank and six ruler blanks put the first conference in column 8.
    EXPECT_EQ(cut(24, 8, 70), expected);
    // Before 140 the hundreds digit stands in the blank ahead of the first column.
    EXPECT_EQ(cut(24, 7, 1), expected == third ? "1" : " ");
  }
  EXPECT_EQ(row(25).substr(0, 8), " Areas: ");
  // Another view between two area requests starts them again at conference 0.
  status_line(2);
  // The offset is 70 here; last_mode becomes 0, so the next mode 2 restarts at 0 instead of going
  // on to 140.
  status_line(0);
  status_line(2);
  EXPECT_EQ(cut(24, 8, 70), first);
}

TEST_F(StatusLineTest, TheCallersOwnFieldsCannotMoveTheCursor) {
  user_record.city.set("EVIL\r\n\x1b[2J");
  status_line(0);
  // CR, LF and ESC turn into three blanks, and the harmless rest of the sequence, [2J, appears as
  // text.
  EXPECT_EQ(row(24).substr(0, 30), " (2400E) JOHN DOE - EVIL   [2J");
  EXPECT_EQ(platform_screen_window_bounds().bottom, 23);
}

TEST_F(StatusLineTest, DisplayOffClearsTheScreenHidesTheCursorAndShowsNoStatus) {
  con_write("caller text");
  set_flag(pcboard_sys.block.display, false);
  status_line(0);
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(row(24), std::string(80, ' '));
  // The caller text had moved the cursor along row 1; with the display off it goes to the top left
  // corner instead of back there.
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 1);
}

TEST_F(StatusLineTest, FiftyRowsPutTheStatusAreaOnRowsFortyNineAndFifty) {
  // Repeats the whole set-up, replacing the 25-row screen from SetUp.
  start(50);
  EXPECT_EQ(platform_screen_window_bounds().bottom, 48);
  EXPECT_EQ(row(49).substr(0, 9), " (2400E) ");
  EXPECT_EQ(row(50).substr(0, 11), " (03-28-91)");
}

}  // namespace

}  // namespace lintel
