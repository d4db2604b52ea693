#include "kit/console/download_password.h"

#include <string>

#include "kit/board/call_state.h"
#include "kit/board/pcboard_files.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/console/scratch_console_fixture.h"
#include "platform/screen/text_screen.h"

namespace lintel {

namespace {

// What the caller is shown is what the console sent (ConsoleFixture::sent).
class FileAccessTest : public ScratchConsoleFixture {
 protected:
  FileAccessTest() : ScratchConsoleFixture("download-password-") {}
  void SetUp() override {
    ScratchConsoleFixture::SetUp();
    board_config.keyboard_timeout = 1;  // a test that types too little ends
    call_info.effective_security = 20;
    user_record.expert = 'Y';  // no pause after a refusal unless a case asks for one
  }
  bool allowed(std::string_view file, std::string_view list) {
    write_file("FSEC", list);
    return check_file_access(file, path("FSEC"));
  }
};

struct AccessCase {
  const char* file;
  const char* list;
  bool allowed;
  const char* message;  // part of what the caller is shown, or "" for nothing
};

TEST_F(FileAccessTest, RecordsDecideInOrder) {
  const AccessCase cases[] = {
      {"C:\\GEN\\MAP.TXT", "", true, ""},
      {"C:\\GEN\\MAP.TXT", "C:\\GEN\\,MAP.TXT,30,\r\n", false,
       "Insufficient Download Security for (MAP.TXT)\r\n"},
      {"C:\\GEN\\MAP.TXT", "C:\\GEN,*.TXT,30,\r\n", false,
       "Insufficient Download Security for (*.TXT)"},
      {"C:\\GEN\\MAP.TXT", "C:\\GEN,*.*,30,\r\n", false,
       "Insufficient Download Security for (MAP.TXT)"},
      {"C:\\GEN\\MAP.TXT", ",,30,\r\n", false, "Insufficient Download Security for (MAP.TXT)"},
      {"c:\\gen\\map.txt", "C:\\GEN,MAP.TXT,20,FREE\r\n", true, ""},
      // Another directory's record is skipped; the first record that covers the file decides.
      {"C:\\GEN\\MAP.TXT", "C:\\OTHER,*.*,30,\r\n", true, ""},
      {"C:\\GEN\\MAP.TXT", ",MAP.TXT,10,\r\n,*.*,30,\r\n", true, ""},
      {"C:\\GEN\\MAP.TXT", ",*.ZIP,30,\r\n", true, ""},
      {"MAP.TXT", "C:\\GEN,*.*,30,\r\n,MAP.TXT,30,NOTIME\r\n", false,
       "Insufficient Download Security for (MAP.TXT)"},
      {"/srv/gen/MAP.TXT", "\\SRV\\GEN\\,MAP.TXT,30,\r\n", false, "Insufficient"},
      // Comment lines and blanks around the fields.
      {"MAP.TXT", "# the board's files\r\n ,MAP.TXT , 30 ,\r\n", false, "Insufficient"},
      // Malformed lists end or decide without reading past anything.
      {"MAP.TXT", ",,,\r\n", true, ""},
      {"MAP.TXT", "\x1a", true, ""},
      {"MAP.TXT", ",MAP.TXT", true, ""},  // the list ends before the level: level 0
  };
  for (const AccessCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.list);
    sent().clear();
    EXPECT_EQ(allowed(c.file, c.list), c.allowed);
    if (*c.message == 0) {
      EXPECT_EQ(sent(), "");
    } else {
      EXPECT_NE(sent().find(c.message), std::string::npos) << sent();
    }
  }
}

TEST_F(FileAccessTest, Passwords) {
  struct Case {
    const char* typed;
    bool allowed;
    bool wrong_password_shown;
  };
  const Case cases[] = {
      {"secret\r", true, false},
      {"SECRET\r", true, false},
      {"guess\r", false, true},
      {"\r", false, false},  // an empty answer refuses without a message
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    sent().clear();
    platform_screen_push_keys(c.typed);
    EXPECT_EQ(allowed("MAP.TXT", ",MAP.TXT,10,SECRET\r\n"), c.allowed);
    EXPECT_NE(sent().find("Enter password for (MAP.TXT) access: "), std::string::npos);
    EXPECT_EQ(sent().find("Incorrect Password for (MAP.TXT)") != std::string::npos,
              c.wrong_password_shown);
    // The typed answer is echoed as dots and shown nowhere.
    EXPECT_EQ(sent().find("guess"), std::string::npos);
    EXPECT_EQ(sent().find("secret"), std::string::npos);
  }
}

TEST_F(FileAccessTest, ARefusalPausesForACallerWhoIsNotAnExpert) {
  user_record.expert = 'N';
  output_state.line_counter = 1;
  platform_screen_push_keys("\r");
  EXPECT_FALSE(allowed("MAP.TXT", ",MAP.TXT,30,\r\n"));
  EXPECT_NE(sent().find("Press (Enter) to continue:"), std::string::npos);
}

TEST_F(FileAccessTest, TheCallEndingAtThePasswordRefuses) {
  // Nobody types: the keyboard time-out ends the call.
  EXPECT_FALSE(allowed("MAP.TXT", ",MAP.TXT,10,SECRET\r\n"));
  EXPECT_TRUE(call_state.call_ended);
}

TEST_F(FileAccessTest, AListThatCannotBeOpenedEndsTheProgram) {
  EXPECT_EXIT(check_file_access("MAP.TXT", path("NOSUCH")), testing::ExitedWithCode(99), "");
}

}  // namespace

}  // namespace lintel
