/*
 * Raises real signals in the test process and checks that the call ends at the next key wait, with
 * the right text sent to the caller. The fixture catches the signals before a test and releases
 * them after it.
 */
#include "kit/call/call_ending.h"
#include "kit/board/call_state.h"
#include "kit/line/serial_line_test_support.h"

#include <gtest/gtest.h>

#include <optional>

#include <csignal>
#include <string>

#include "kit/board/call_info.h"
#include "kit/board/pcboard_sys.h"
#include "kit/console/console_test_fixture.h"
#include "kit/console/input.h"
#include "platform/time/host_signals.h"

namespace lintel {

namespace {

class CallEndingTest : public ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    // This must come before any raise: the default action of SIGHUP and SIGTERM would end the test
    // process.
    platform_catch_call_signals();
    pcboard_sys.block.minutes_allowed.set_int16(60);  // time enough
  }
  void TearDown() override {
    platform_release_call_signals();
    ConsoleFixture::TearDown();
  }
};

TEST_F(CallEndingTest, SignalsEndTheCallAtTheNextKeyWait) {
  struct Case {
    int signal_number;
    bool local;
    char mode;
    std::string shown;
  };
  // The carrier text depends on the mode letter, so mode R ends the call silently. For SIGTERM
  // only the line break is expected, as the disconnect message is not among the bytes sent.
  for (const Case& c : {Case{SIGHUP, false, '-', "\r\nCarrier Lost ...\r\n"},
                        Case{SIGHUP, false, 'R', ""}, Case{SIGHUP, true, 'K', ""},
                        Case{SIGTERM, false, '-', "\r\n"}, Case{SIGTERM, true, 'K', "\r\n"}}) {
    fresh();
    pcboard_sys.block.minutes_allowed.set_int16(60);
    call_info.local_mode = c.local;
    call_state.local = c.local;
    call_info.mode_letter = c.mode;
    std::optional<SerialTestLine> line;  // a remote caller keeps the carrier through the line
    if (!c.local) line.emplace();
    std::raise(c.signal_number);
    EXPECT_FALSE(call_state.call_ended);  // nothing happens inside the handler
    EXPECT_EQ(get_key(), kKeyCallEnded) << c.signal_number << c.mode;
    EXPECT_TRUE(call_state.call_ended);
    EXPECT_EQ(take_sent(), c.shown) << c.signal_number << c.mode;
  }
}

}  // namespace

}  // namespace lintel
