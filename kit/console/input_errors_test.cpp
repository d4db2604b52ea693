/*
 * Checks the reply to an unusable answer, and the count that ends the call, by reading back the
 * local screen. Both functions work on state shared with the rest of the program, so the tests set
 * user_record and input_state before a call and look at call_state and the command line after it.
 */
#include "kit/console/input_errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "kit/board/call_state.h"
#include "kit/board/pcboard_users.h"
#include "kit/console/console_test_fixture.h"
#include "kit/console/input.h"

namespace lintel {

namespace {

using testing::HasSubstr;
using testing::Not;

class InputErrorsTest : public ConsoleFixture {
 protected:
  // What went to the local screen, CR LF as a line end.
  static std::string local_screen() {
    std::string shown;
    for (char c : local_bytes()) {
      if (c != '\r') shown += c;
    }
    return shown;
  }
};

TEST_F(InputErrorsTest, InputErrorsEndTheCallAtTheLimit) {
  local_bytes().clear();
  count_input_error(3);
  count_input_error(3);
  EXPECT_FALSE(call_state.call_ended);
  // The two calls above brought the count to 2; without this reset the next one would make 3 and
  // end the call too early.
  count_input_error(0);  // a reset
  count_input_error(3);
  count_input_error(3);
  EXPECT_FALSE(call_state.call_ended);
  EXPECT_THAT(local_screen(), Not(HasSubstr("Excessive")));
  count_input_error(3);
  EXPECT_TRUE(call_state.call_ended);
  EXPECT_THAT(local_screen(), HasSubstr("\nExcessive Input Errors!\n"));
}

TEST_F(InputErrorsTest, NotUnderstoodNamesTheAnswerAndDropsTypedAhead) {
  struct Case {
    char expert;
    const char* line;
  };
  for (Case c : {Case{'N', "(Z) not understood.  Type (?) for help."},
                 Case{'Y', "(Z) not understood.  Type (X) for menu, (?) for help."}}) {
    local_bytes().clear();
    user_record.expert = c.expert;
    input_state.input_word = "Z";
    input_state.command_line = "R 3";
    not_understood();
    EXPECT_THAT(local_screen(), HasSubstr(std::string("\n") + c.line + "\n"));
    EXPECT_TRUE(input_state.command_line.empty());
  }
}

}  // namespace

}  // namespace lintel
