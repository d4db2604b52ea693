#include "kit/call/kit_wiring.h"

#include <gtest/gtest.h>

#include <string_view>

#include "kit/console/console_test_fixture.h"
#include "kit/console/key_wait_duties.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/files/fatal_error.h"
#include "kit/files/file_reports.h"
#include "kit/line/serial_port.h"
#include "kit/line/status_line.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace {

class KitWiringTest : public ConsoleFixture {};

// The file layer reports through its own interface; the kit's hooks make that the console's
// report to the caller, in white.
TEST_F(KitWiringTest, AFileReportToShowReachesTheCallerAndOneToLogDoesNot) {
  output_state.graphics = true;
  report_file_trouble("Sorry, no disk space for C:\\STORIES\\STORY3", true);
  EXPECT_EQ(take_sent(), "\x1b[0;1;37mSorry, no disk space for C:\\STORIES\\STORY3\r\n");
  report_file_trouble("?READBAS: openfile X during Y!", false);
  EXPECT_EQ(take_sent(), "");
}

// Each interface left empty is named, and the fresh kit fills it in again.
TEST_F(KitWiringTest, AnEmptiedInterfaceIsNamedAndTheResetFillsItAgain) {
  struct Case {
    void (*empty)();
    std::string_view named;
  };
  const Case cases[] = {
      {[] { set_fatal_error_handler(nullptr); }, "the fatal path"},
      {[] { set_file_report_writer(nullptr); }, "the file layer's reports"},
      {[] { set_serial_port_hooks(SerialPortHooks{}); }, "the serial port's hooks"},
      {[] { set_status_line_source(nullptr); }, "the status line's switches"},
      {[] { key_wait_duties.check_chat_request = nullptr; }, "the key wait's duties"},
      {[] { set_prompt_answer_hooks(PromptAnswerHooks{}); }, "the prompts' answers"},
  };
  EXPECT_EQ(unfilled_kit_hook(), "");
  for (const Case& c : cases) {
    c.empty();
    EXPECT_EQ(unfilled_kit_hook(), c.named);
    reset_whole_kit_for_test();
    EXPECT_EQ(unfilled_kit_hook(), "") << c.named;
  }
}

}  // namespace

}  // namespace lintel
