/*
 * Sends answers through translation files written into the scratch directory and checks the
 * command line that a prompt would go on with. translate_answer takes the first word off that
 * line, replaces it when a line of the file applies, and puts it back in front of the rest. A
 * replacement that asks for a display takes a longer way: the file must exist and pass the
 * security list, and only the words after its name become the answer.
 */
#include "kit/console/translate_answer.h"

#include <string>

#include "kit/console/debug_capture.h"
#include "kit/console/display_test_fixture.h"
#include "kit/files/dos_file_layer.h"
#include "kit/util/heap_text.h"

namespace lintel {

namespace {

class TranslateAnswerTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    // Empty by default; the tests that display an existing file write their own lines over it.
    write_file("FSEC", "");
    savestr(board_config.file_security_path, Text<255>(path("FSEC")));
  }
  // The answer as the prompt's caller finds it.
  std::string translated(std::string_view answer) {
    // The command line is both input and output here, as translate_answer returns nothing.
    input_state.command_line = answer;
    translate_answer("LTLXMORE");
    return input_state.command_line.str();
  }
};

TEST_F(TranslateAnswerTest, LinesOfTheFile) {
  // The first line that fits both level and answer wins. The level is a minimum, and all that
  // follows the answer is the replacement, so Z becomes the two words "N S". The remark behind NS
  // is cut off together with the blanks before it.
  write_file("LTLXMORE",
             "; level, answer, replacement\r\n"
             "\r\n"
             "   0 C NS   ; continue without stopping\r\n"
             "100 X NS\r\n"
             "10 Y N\r\n"
             "0 y NS\r\n"
             "0 Z N S\r\n");
  call_info.effective_security = 99;
  EXPECT_EQ(translated("C"), "NS");
  EXPECT_EQ(translated("C Q"), "NS Q");  // only the first word
  EXPECT_EQ(translated("X"), "X");       // level 100 is not for a level-99 caller
  EXPECT_EQ(translated("Y"), "N");       // the lower-case "y" line never matches
  EXPECT_EQ(translated("Z"), "N S");
  EXPECT_EQ(translated("Q"), "Q");
  EXPECT_EQ(translated(""), "");
  // Equal to the line's level, which is enough: only a lower security is passed over.
  call_info.effective_security = 100;
  EXPECT_EQ(translated("X"), "NS");
}

TEST_F(TranslateAnswerTest, MalformedLinesAreSkipped) {
  // A line such as "100" has no answer word, and an empty one cannot equal the caller's answer.
  const char odd_lines[] = "garbage\r\n100\r\n;\r\n\t\r\n   \r\nC\r\nx y\r\n\0\0\0\r\n\r\r\r\n";
  // The length is given because the text holds zero bytes, at which a plain conversion would end.
  // The 300 letters are more than one read_line call asks for, and the last line has no line end;
  // C must still be found behind them.
  write_file("LTLXMORE",
             std::string(odd_lines, sizeof odd_lines - 1) + std::string(300, 'A') + "\r\n0 C NS");
  EXPECT_EQ(translated("C"), "NS");
  EXPECT_EQ(translated("Y"), "Y");
}

TEST_F(TranslateAnswerTest, NoFileOrNoNameLeavesTheAnswer) {
  EXPECT_EQ(translated("C"), "C");
  write_file("LTLXMORE", "0 C NS\r\n");
  input_state.command_line = "C";
  // Without a name no file is looked for, although the one just written would match.
  translate_answer("");
  EXPECT_EQ(input_state.command_line.view(), "C");
}

TEST_F(TranslateAnswerTest, TheLanguageVariantIsPreferred) {
  write_file("LTLXMORE", "0 C NS\r\n");
  // Only one file is read: when the variant exists, the plain file's lines do not count.
  write_file("LTLXMORE.FRE", "0 C N\r\n");
  call_info.language = ".FRE";
  EXPECT_EQ(translated("C"), "N");
  call_info.language = ".SPA";
  EXPECT_EQ(translated("C"), "NS");
}

TEST_F(TranslateAnswerTest, DisplayRequestOfAMissingFileIsRejected) {
  write_file("LTLXMORE", "0 MAP DISP-NOSUCH.TXT\r\n");
  // Nothing follows the file name, so the answer is empty, which the More prompt takes as going
  // on.
  EXPECT_EQ(translated("MAP"), "");
  EXPECT_NE(take_sent().find("Rejected DISP request: NOSUCH.TXT\r\n"), std::string::npos);
}

TEST_F(TranslateAnswerTest, DisplayRequestShowsTheAllowedFile) {
  write_file("LTLXMORE", "20 MAP DISP-MAP.TXT NS\r\n");
  write_file("MAP.TXT", "The map\r\n");
  write_file("FSEC", ",MAP.TXT,20,FREE\r\n");
  // Exactly the level that both the translation line and the security list ask for.
  call_info.effective_security = 20;
  EXPECT_EQ(translated("MAP"), "NS");  // what follows the file name is the answer
  std::string sent = take_sent();
  EXPECT_NE(sent.find("The map"), std::string::npos);
  EXPECT_EQ(sent.find("Rejected"), std::string::npos);
}

TEST_F(TranslateAnswerTest, DisplayRequestRefusedByTheFileSecurityList) {
  write_file("LTLXMORE", "0 MAP DISP-MAP.TXT\r\n");
  write_file("MAP.TXT", "The map\r\n");
  // The pattern covers MAP.TXT and asks for 50, above the caller's 20. The refusal names the
  // pattern, the rejection after it the file.
  write_file("FSEC", ",*.TXT,50,\r\n");
  call_info.effective_security = 20;
  user_record.expert = 'Y';
  EXPECT_EQ(translated("MAP"), "");
  std::string sent = take_sent();
  EXPECT_NE(sent.find("Insufficient Download Security for (*.TXT)"), std::string::npos);
  EXPECT_NE(sent.find("Rejected DISP request: MAP.TXT"), std::string::npos);
  EXPECT_EQ(sent.find("The map"), std::string::npos);
}

std::string traced;
void record_trace(std::string_view bytes) {
  // Appended, so that a line written in several pieces still compares as a whole.
  traced += bytes;
}

TEST_F(TranslateAnswerTest, AMatchIsTracedWhileTheDebugCaptureIsOpen) {
  write_file("LTLXMORE", "0 C NS\r\n");
  traced.clear();
  platform_set_stdout_writer(record_trace);
  init_dos_file_layer();  // the trace goes to the standard output
  EXPECT_EQ(translated("C Q"), "NS Q");
  // The trailing Q is the rest of the command line, from which the C has already been taken.
  EXPECT_EQ(traced, "[xlat: from=C to=NS Q]\r\n");

  traced.clear();
  // Closes the capture; the translation itself must not depend on it.
  set_debug_capture_tap(nullptr);
  EXPECT_EQ(translated("C Q"), "NS Q");
  EXPECT_EQ(traced, "");
  platform_set_stdout_writer(nullptr);
}

}  // namespace

}  // namespace lintel
