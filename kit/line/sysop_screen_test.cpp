/*
 * Checks the console layer, and the status line that shares its rows, on a headless screen. Each
 * test begins with the kit reset and PCB and OVCRT unset; start_on then picks a height and runs
 * con_startup, and the results are read back from the platform screen. Tests that loop over
 * heights or settings call SetUp again, because con_startup does its work only once per reset.
 */
#include "kit/line/sysop_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/board/pcboard_sys.h"
#include "kit/line/ansi_interpreter.h"
#include "kit/line/status_line.h"
#include "platform/dos/dos_files.h"
#include "platform/screen/text_screen.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace {

class SysopScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value inherited from the shell that runs the tests could switch direct video off.
    unsetenv("PCB");
    unsetenv("OVCRT");
    reset_whole_kit_for_test();  // the display field on: the status line draws
  }
  void TearDown() override {
    unsetenv("PCB");
    unsetenv("OVCRT");
    reset_whole_kit_for_test();
  }

  static void start_on(int rows) {
    // The height must be set first, since con_startup reads it to place the status row.
    platform_screen_reset_for_test(rows);
    con_startup();
  }
  static std::string row_start(int row, std::size_t n) {
    return platform_screen_row_text(row).substr(0, n);
  }
};

TEST_F(SysopScreenTest, CallerWindowAndStatusRowsFollowTheScreenHeight) {
  for (int rows : {25, 43, 50}) {
    SetUp();
    start_on(rows);
    // 25 rows give 23, 43 give 41 and 50 give 48.
    const int status_row = rows - 2;
    EXPECT_EQ(sysop_screen.status_row, status_row);
    EXPECT_EQ(platform_screen_window_bounds().bottom, rows);  // full window
    status_init();
    ScreenWindow window = platform_screen_window_bounds();
    EXPECT_EQ(window.top, 1);
    EXPECT_EQ(window.bottom, status_row);
    EXPECT_EQ(window.right, 80);
    EXPECT_EQ(con_where_x(), 1);
    EXPECT_EQ(con_where_y(), status_row);
    // Ordinary output scrolls inside the caller window; the status rows stay as drawn.
    const std::string status_rows =
        platform_screen_row_text(status_row + 1) + platform_screen_row_text(status_row + 2);
    // The cursor stands on the last row of the caller window, so the line feed scrolls: "last"
    // moves up one row and "next" takes its place.
    con_write("last\r\nnext");
    EXPECT_EQ(row_start(status_row - 1, 4), "last");
    EXPECT_EQ(platform_screen_row_text(status_row + 1) + platform_screen_row_text(status_row + 2),
              status_rows);
  }
}

TEST_F(SysopScreenTest, BiosOutputFromPcbOrOvcrt) {
  start_on(25);
  EXPECT_TRUE(sysop_screen.direct_video);
  // The empty OVCRT value counts because only the variable's presence is tested; /FOO/BIO shows
  // that the switch may follow other text.
  const std::pair<const char*, const char*> settings[] = {
      {"PCB", "/BIO"}, {"PCB", "/FOO/BIO"}, {"OVCRT", ""}, {"OVCRT", "1"}};
  for (auto [name, value] : settings) {
    SetUp();
    setenv(name, value, 1);
    start_on(50);
    EXPECT_FALSE(sysop_screen.direct_video) << name << "=" << value;
    EXPECT_EQ(sysop_screen.status_row, 48);
  }
  SetUp();
  setenv("PCB", "/bio", 1);  // the switch is upper case
  start_on(25);
  EXPECT_TRUE(sysop_screen.direct_video);
}

TEST_F(SysopScreenTest, GotoxyClampsBelowOneAndIgnoresOutside) {
  start_on(25);
  con_gotoxy(10, 10);
  con_gotoxy(-5, 0);
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 1);
  con_gotoxy(10, 10);
  // Each of these moves has one coordinate in range, but it is not applied either: column 81 and
  // row 26 cancel the whole move.
  con_gotoxy(81, 5);
  con_gotoxy(5, 26);
  EXPECT_EQ(con_where_x(), 10);
  EXPECT_EQ(con_where_y(), 10);
}

TEST_F(SysopScreenTest, ToColumnMovesBackOrWritesBlanks) {
  start_on(25);
  con_write("abcdefghij");
  con_to_column(4);
  EXPECT_EQ(con_where_x(), 4);
  EXPECT_EQ(row_start(1, 10), "abcdefghij");  // moving back erases nothing
  // A different attribute tells the new blanks from the cells written before.
  con_set_text_attr(0x70);
  con_to_column(8);
  // Four blanks cover d to g in columns 4 to 7; h in column 8 is left, as the cursor stops on it.
  EXPECT_EQ(row_start(1, 10), "abc    hij");
  EXPECT_EQ(platform_screen_cell(7, 1).attr, 0x70);
  EXPECT_EQ(con_where_x(), 8);
  con_gotoxy(1, 25);
  // 78 blanks fill columns 1 to 78 and the cursor stops on 79. A scroll would have moved "abc" off
  // row 1.
  con_to_column(79);  // the pad of the bottom row: no scrolling
  EXPECT_EQ(con_where_x(), 79);
  EXPECT_EQ(con_where_y(), 25);
  EXPECT_EQ(row_start(1, 3), "abc");
  // The target is cut to 80, so a single blank goes to column 79 and the last cell stays
  // unwritten.
  con_to_column(200);  // past the window's edge: up to its last column
  EXPECT_EQ(con_where_x(), 80);
  EXPECT_EQ(row_start(1, 3), "abc");
}

TEST_F(SysopScreenTest, FixedColoursAndSavedAttribute) {
  start_on(25);
  // This value differs from the three fixed colours, so finding it again at the end proves that it
  // came from the saved attribute.
  con_set_text_attr(0x1E);
  con_save_attr();
  con_normal_colour();
  EXPECT_EQ(con_text_attr(), 0x0F);
  con_inverse_colour();
  EXPECT_EQ(con_text_attr(), 0x70);
  con_blink_colour();
  EXPECT_EQ(con_text_attr(), 0xF0);
  con_restore_attr();
  EXPECT_EQ(con_text_attr(), 0x1E);
}

TEST_F(SysopScreenTest, StatusInitScrollsTheBottomRowsUp) {
  // Both rows become status rows. Text on row 24 has to move up one row and text on row 25 two, so
  // either way it ends on row 23.
  for (int cursor_row : {24, 25}) {
    SetUp();
    start_on(25);
    con_gotoxy(1, cursor_row);
    con_write("the cursor row");
    status_init();
    EXPECT_EQ(row_start(23, 14), "the cursor row") << cursor_row;
    EXPECT_EQ(platform_screen_row_text(24).find("the cursor row"), std::string::npos) << cursor_row;
    EXPECT_EQ(con_where_y(), 23);
  }
  SetUp();
  start_on(25);
  // Row 23 already belongs to the caller window, so nothing has to scroll.
  con_gotoxy(1, 23);
  con_write("stays");
  status_init();
  EXPECT_EQ(row_start(23, 5), "stays");
}

TEST_F(SysopScreenTest, StatusLineKeepsWindowCursorAndAttribute) {
  start_on(25);
  status_init();
  con_gotoxy(12, 7);
  con_set_text_attr(0x1A);
  status_line(1);
  // The status rows lie outside this window, so drawing them must leave the caller's window,
  // cursor and colour as they were.
  EXPECT_EQ(platform_screen_window_bounds().bottom, 23);
  EXPECT_EQ(con_where_x(), 12);
  EXPECT_EQ(con_where_y(), 7);
  EXPECT_EQ(con_text_attr(), 0x1A);
  EXPECT_EQ(status_line_state.last_mode, 1);
  // From the full window, a cursor on the status rows comes back on row R.
  con_full_window();
  con_gotoxy(5, 25);
  status_line(0);
  EXPECT_EQ(platform_screen_window_bounds().bottom, 23);
  EXPECT_EQ(con_where_x(), 5);
  EXPECT_EQ(con_where_y(), 23);
}

TEST_F(SysopScreenTest, StatusRemoveClearsTheStatusRows) {
  start_on(25);
  con_gotoxy(1, 24);
  con_write("status one");
  con_gotoxy(1, 25);
  con_write("status two");
  // Text just above the status rows shows whether the clearing goes one row too far.
  con_gotoxy(1, 23);
  con_write("caller");
  con_caller_window(23);
  status_remove();
  EXPECT_EQ(row_start(23, 6), "caller");
  EXPECT_EQ(row_start(24, 10), std::string(10, ' '));
  EXPECT_EQ(row_start(25, 10), std::string(10, ' '));
  EXPECT_EQ(platform_screen_window_bounds().bottom, 25);
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 23);
}

TEST_F(SysopScreenTest, WriteGoesThroughTheInterpreterAndKeysComeFromTheKeyboard) {
  start_on(25);
  con_write("\x1b[2;3H\x1b[1;31mA");
  // The escape sequence gives the row first, then the column; platform_screen_cell takes the
  // column first.
  EXPECT_EQ(platform_screen_cell(3, 2).ch, 'A');
  // ANSI red is colour 4 in a PC attribute, and bold adds 8: 0x0C on black.
  EXPECT_EQ(platform_screen_cell(3, 2).attr, 0x0C);
  EXPECT_FALSE(con_key_pressed());
  platform_screen_push_host_input("\x1b[1;3Px");  // Alt-F1, then x
  ASSERT_TRUE(con_key_pressed());
  // Two keys take three reads: 0 and the scan code for Alt-F1, then x, which waits behind them.
  EXPECT_EQ(con_read_key(), 0);
  EXPECT_EQ(con_read_key(), 0x68);
  EXPECT_EQ(con_read_key(), 'x');
  EXPECT_FALSE(con_key_pressed());
}

TEST_F(SysopScreenTest, StandardOutputReachesTheScreenThroughTheInterpreter) {
  start_on(25);
  const std::string text = "\x1b[3;5Hdos \x1b[1;32mout";
  DosResult written = platform_dos_write(kDosStandardOutput, text.data(), text.size());
  // The count covers the escape sequences too, although they put no characters on the screen.
  EXPECT_EQ(written.value, text.size());
  EXPECT_EQ(platform_screen_row_text(3).substr(4, 7), "dos out");
  // "dos " fills columns 5 to 8, so column 9 holds the first letter after the colour change: green
  // 2 plus 8 for bold.
  EXPECT_EQ(platform_screen_cell(9, 3).attr, 0x0A);
  platform_set_stdout_writer(nullptr);
}

}  // namespace

}  // namespace lintel
