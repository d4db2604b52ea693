#include "story/message_entry.h"

#include <string>
#include <vector>

#include "kit/board/call_state.h"
#include "kit/board/pcboard_dat.h"
#include "kit/console/input.h"
#include "kit/files/files_test_support.h"
#include "story/message_entry_test_fixture.h"
#include "story/story_writing_test_fixture.h"

namespace yarnloom {

using namespace lintel;

namespace {

using MessageEntryTest = MessageEntryFixture;

const std::string kMenuLine = "A)bort, C)ont, D)el, E)dit, I)ns, L)ist, S)ave, V)isual\r\n";
const std::string kCommandPrompt = "Message Entry Command? ";

TEST_F(MessageEntryTest, TypedLinesAreSavedByteForByte) {
  type("n\rOnce upon a time\rthere was a cat.\r\rS\r");
  message_entry("STORY0");
  EXPECT_TRUE(message_buffer.additions_saved);
  EXPECT_EQ(message_buffer.lines, nullptr);  // freed
  EXPECT_EQ(story_bytes(), addition({"Once upon a time", "there was a cat."}));
  std::string sent = take_sent();
  EXPECT_NE(sent.find("Use Full Screen Editor, (Enter)=no? "), std::string::npos);
  EXPECT_NE(sent.find(kMenuLine + kCommandPrompt), std::string::npos) << sent;
}

TEST_F(MessageEntryTest, AnAdditionGoesBehindTheOldTextWhichStaysWhole) {
  std::string old = addition({"The first part."});
  write_file("STORY0", old);
  type("\rThe second part.\r\rs\r");
  message_entry("STORY0");
  EXPECT_TRUE(message_buffer.additions_saved);
  EXPECT_EQ(story_bytes(), old + addition({"The second part."}));
}

TEST_F(MessageEntryTest, TheFullScreenQuestionDefaultsToTheEditorForAnsiCallers) {
  // Enter takes the default: the full-screen editor, left with Ctrl-U, then the save.
  output_state.graphics = true;
  type("\rOnce upon a time\x15S\r");
  message_entry("STORY0");
  EXPECT_NE(take_sent().find("Use Full Screen Editor, (Enter)=yes? "), std::string::npos);
  EXPECT_EQ(story_bytes(), addition({"Once upon a time"}));
}

TEST_F(MessageEntryTest, StackedWordsAnswerTheCommandsPrompts) {
  type("\rone\rtwo cats\rthree\r\rE 2\rcat;dog\r\rS\r");
  message_entry("STORY0");
  EXPECT_EQ(story_bytes(), addition({"one", "two dogs", "three"}));
  EXPECT_EQ(take_sent().find("Edit which line number?"), std::string::npos);
}

TEST_F(MessageEntryTest, ContinueReopensTheLastLineForEditing) {
  type("\rone\rtwo\r\rC\r more\r\rS\r");
  message_entry("STORY0");
  EXPECT_EQ(story_bytes(), addition({"one", "two more"}));
}

TEST_F(MessageEntryTest, AbortAskedTwiceStoresNothing) {
  // Enter keeps the default no; answers that are neither yes nor no ask again.
  type("\rkept?\r\rA\r\rA\rmaybe\rok\ry\r");
  message_entry("STORY0");
  EXPECT_FALSE(message_buffer.additions_saved);
  EXPECT_EQ(message_buffer.lines, nullptr);
  EXPECT_FALSE(story_exists());
  std::string sent = take_sent();
  EXPECT_EQ(count_of(sent, "Abort message entry, (Enter)=no? "), 4);
  EXPECT_EQ(count_of(sent, kMenuLine), 2);
}

TEST_F(MessageEntryTest, HelpAndUnknownWords) {
  write_file("LTLENTR", "How to write here.\r\n");
  type("\r\r?\rh\rZAP\rS\r");
  message_entry("STORY0");
  std::string sent = take_sent();
  EXPECT_EQ(count_of(sent, "How to write here."), 2);
  EXPECT_NE(sent.find("(ZAP) not understood."), std::string::npos);
  EXPECT_TRUE(message_buffer.additions_saved);
}

TEST_F(MessageEntryTest, AnEmptyCommandAsksAgainWithoutTheMenuLine) {
  type("\r\r\r  \rS\r");
  message_entry("STORY0");
  std::string sent = take_sent();
  EXPECT_EQ(count_of(sent, kMenuLine), 1);
  EXPECT_EQ(count_of(sent, kCommandPrompt), 3);
}

TEST_F(MessageEntryTest, ControlCharactersNeverReachTheStory) {
  // With the board's own settings letting every key and Esc through to line input.
  board_config.accept_all_input = true;
  board_config.esc_in_line_input = true;
  // Sequences are dropped whole; a lone Esc is stored in the line but never in the story.
  type("\r\x1b[2J\x1b[1;1Hhi\x07\x01\x1b\r\rS\r");
  message_entry("STORY0");
  EXPECT_EQ(story_bytes(), addition({"hi"}));
}

TEST_F(MessageEntryTest, AFullDiskLeavesTheStoryTextAsItWas) {
  std::string old = addition({"The first part."});
  write_file("STORY0", old);
  files_test::set_env("LTL_DISK_LIMIT", "60");
  platform_dos_files_reset();
  type("\rA second part that does not fit on the disk any more.\r\rS\r\rA\ry\r");
  message_entry("STORY0");
  files_test::set_env("LTL_DISK_LIMIT", nullptr);
  EXPECT_FALSE(message_buffer.additions_saved);
  EXPECT_EQ(story_bytes(), old);
  std::string sent = take_sent();
  EXPECT_NE(sent.find("Error!  Unable to save your additions ...\r\n\r\n"), std::string::npos);
  EXPECT_NE(sent.find("Press (Enter) to continue:"), std::string::npos);
}

// Another program (or the sysop) acts while the caller is at a prompt.
using MessageEntrySaveTest = StoryWritingFixture;

TEST_F(MessageEntrySaveTest, AFailedSaveKeepsTheTextForAnotherSave) {
  std::string old = addition({"The first part."});
  write_file("STORY0", old);
  files_test::set_env("LTL_DISK_LIMIT", "60");
  platform_dos_files_reset();
  // Room is made on the disk while the caller reads the error.
  when_shown("Error!  Unable to save your additions ...", [] {
    files_test::set_env("LTL_DISK_LIMIT", nullptr);
    platform_dos_files_reset();
    type("\rL\rS\r");
  });
  type("\rA second part that did not fit on the disk at first.\r\rS\r");
  message_entry("STORY0");
  EXPECT_TRUE(message_buffer.additions_saved);
  EXPECT_EQ(story_bytes(),
            old + addition({"A second part that did not fit on the disk at first."}));
  std::string sent = take_sent();
  std::size_t error = sent.find("Error!  Unable to save your additions ...");
  ASSERT_NE(error, std::string::npos);
  // Back at the menu with the buffer whole: L lists the line before the second S.
  std::size_t menu = sent.find(kMenuLine + kCommandPrompt, error);
  ASSERT_NE(menu, std::string::npos);
  EXPECT_NE(sent.find("A second part that did not fit", menu), std::string::npos);
}

TEST_F(MessageEntrySaveTest, APastePastTheLastLineIsNeverTakenAsCommands) {
  // Three lines fit; what the paste holds after them reaches the command prompt in one
  // stream. The caller answers S once the prompt is shown.
  const struct {
    const char* name;
    const char* rest_of_paste;
  } cases[] = {
      {"abort, then yes", "Abort the mission\ryes\r"},
      {"visual editor", "Very dark it was.\r"},
      {"list, continue, delete", "L\rContinue\rD 1\ry\r"},
      {"without a final Enter", "Another line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_caller();
    story_settings.max_lines = 3;
    std::filesystem::remove(dir_ / "STORY0");
    when_shown(kCommandPrompt, [] { type("S\r"); });
    type(std::string("\rone\rtwo\rthree\r") + c.rest_of_paste);
    message_entry("STORY0");
    EXPECT_TRUE(message_buffer.additions_saved);
    EXPECT_EQ(story_bytes(), addition({"one", "two", "three"}));
    std::string sent = take_sent();
    EXPECT_EQ(count_of(sent, kCommandPrompt), 1) << sent;
    EXPECT_EQ(sent.find("Abort message entry"), std::string::npos);
    EXPECT_EQ(sent.find("not understood"), std::string::npos);
  }
}

TEST_F(MessageEntryTest, AStoryFileThatCannotBeCreatedIsNoSave) {
  type("\rlost\r\rS\r\rA\ry\r");
  message_entry("NODIR/STORY0");
  EXPECT_FALSE(message_buffer.additions_saved);
  EXPECT_NE(take_sent().find("Error!  Unable to save your additions ..."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "NODIR"));
}

TEST_F(MessageEntryTest, TheCallEndingAtAnyPromptStoresNothing) {
  // Each script stops at one prompt; the keyboard time-out then ends the call there.
  const struct {
    const char* prompt;
    const char* keys;
  } cases[] = {
      {"full screen question", ""},
      {"line entry", "\rone"},
      {"command menu", "\rone\r\r"},
      {"edit line number", "\rone\r\rE\r"},
      {"edit old;new", "\rone\r\rE 1\r"},
      {"insert line number", "\rone\r\rI\r"},
      {"insert text", "\rone\r\rI 1\rtwo"},
      {"delete line number", "\rone\r\rD\r"},
      {"delete yes/no", "\rone\r\rD 1\r"},
      {"abort yes/no", "\rone\r\rA\r"},
      {"continued entry", "\rone\r\rC\r more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    fresh_caller();
    story_settings.max_lines = 20;
    board_config.keyboard_timeout = 1;
    type(c.keys);
    message_entry("STORY0");
    EXPECT_TRUE(call_state.call_ended);
    EXPECT_FALSE(message_buffer.additions_saved);
    EXPECT_EQ(message_buffer.lines, nullptr);
    EXPECT_FALSE(story_exists());
    std::string sent = take_sent();
    EXPECT_EQ(count_of(sent, "Keyboard Time Expired!"), 1);
    // Nothing is drawn once the call has ended: no menu, no editor window.
    std::string after = sent.substr(sent.find("Keyboard Time Expired!"));
    EXPECT_EQ(after.find(kMenuLine), std::string::npos) << after;
  }
}

TEST_F(MessageEntryTest, TheCallEndingAtTheFullScreenQuestionDrawsNoEditor) {
  fresh_caller();
  output_state.graphics = true;  // the answer's default is the full-screen editor
  board_config.keyboard_timeout = 1;
  message_entry("STORY0");
  EXPECT_TRUE(call_state.call_ended);
  std::string sent = take_sent();
  std::string after = sent.substr(sent.find("Keyboard Time Expired!"));
  EXPECT_EQ(after.find("(Escape)=Exit"), std::string::npos) << after;  // no editor window
  EXPECT_EQ(after.find(kMenuLine), std::string::npos) << after;
}

}  // namespace

}  // namespace yarnloom
