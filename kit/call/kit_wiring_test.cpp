#include "kit/call/kit_wiring.h"

#include <gtest/gtest.h>

#include "kit/console/console_test_fixture.h"
#include "kit/console/output.h"
#include "kit/files/file_reports.h"

namespace {

class KitWiringTest : public ConsoleFixture {};

// The file layer reports through its own interface; the kit's hooks make that the console's
// report to the caller, in white.
TEST_F(KitWiringTest, AFileReportToShowReachesTheCallerAndOneToLogDoesNot) {
  console.graphics = true;
  report_file_trouble("Sorry, no disk space for C:\\STORIES\\STORY3", true);
  EXPECT_EQ(take_sent(), "\x1b[0;1;37mSorry, no disk space for C:\\STORIES\\STORY3\r\n");
  report_file_trouble("?READBAS: openfile X during Y!", false);
  EXPECT_EQ(take_sent(), "");
}

}  // namespace
