// A console test in a scratch current directory (see ScratchConsoleFixture: the kit names its
// help and translation files without a directory), with a caller with an hour left, and a
// keyboard time-out so that a test that types too few keys ends instead of waiting for ever.
#pragma once

#include "kit/board/pcboard_files.h"
#include "kit/console/input.h"
#include "kit/console/scratch_console_fixture.h"

namespace lintel {

class DisplayFixture : public ScratchConsoleFixture {
 protected:
  DisplayFixture() : ScratchConsoleFixture("kit_display_") {}

  void SetUp() override {
    ScratchConsoleFixture::SetUp();
    caller_defaults();
  }

  // Page length 23, security level 10, 60 minutes left, a PCBoard start (mode letter '-').
  static void caller_defaults() {
    board_config.keyboard_timeout = 1;
    user_record.page_length = 23;
    call_info.effective_security = 10;
    call_info.mode_letter = '-';
    pcboard_sys.block.minutes_allowed.set_int16(60);
    pcboard_sys.block.logon_minutes.set_int16(12 * 60);
    pcboard_sys.block.time_adjustment.set_int16(0);
    pcboard_sys.block.conference_add_time.set_int16(0);
    pcboard_sys.block.credit_minutes.set_int16(0);
    pcboard_sys.block.minutes_left.set_int16(60);
  }
};

}  // namespace lintel
