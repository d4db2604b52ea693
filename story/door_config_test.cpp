/*
 * Checks the reading of the door's own settings from a config file on disk. The fixture points
 * call_info.config_path at a scratch file, write_config fills it, and read_door_config then leaves
 * its result in story_settings or ends the process. Reads that end the process run under
 * EXPECT_EXIT in a child process, which compares the exit code and what went to stderr. The line
 * limit test needs no file: it sets max_lines directly.
 */
#include "story/door_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/board/call_info.h"
#include "kit/files/fatal_error.h"
#include "platform/dos/host_files_test_support.h"
#include "tests/support/fresh_kit_test_support.h"

namespace yarnloom {

using namespace lintel;

namespace {

class DoorConfigTest : public ::testing::Test {
 protected:
  // Only the path is built here; there is no file until write_config runs, which the missing file
  // test relies on. A failed ASSERT_TRUE skips the test body.
  void SetUp() override {
    reset_whole_kit_for_test();
    reset_story_settings();
    ASSERT_TRUE(scratch_.make("doorcfg-"));
    path_ = (scratch_.path() / "YARNLOOM.CFG").string();
    call_info.config_path = path_;
  }
  void TearDown() override { scratch_.remove(); }

  // Binary mode writes CR, LF and the 0x1A byte exactly as given, and "wb" empties the file, so
  // each call replaces the case before. A failed ASSERT_NE returns from this helper only; the
  // calling test goes on.
  void write_config(const std::string& bytes) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  ScratchDir scratch_;
  std::string path_;
};

struct ConfigCase {
  const char* what;
  std::string file;
  std::string story_list_path;
  int max_lines;
  int story_limit;
};

TEST_F(DoorConfigTest, ReadsTheStoryDoorsLines) {
  const std::string long_path(50, 'P');
  // The first line is skipped, the second is the list name, the third max_lines and the fourth
  // story_limit. Kept in a byte, 300 becomes 300 - 256 = 44 and -1 becomes 255. The literal is
  // split after \x1A because the 8 that follows is a hex digit and would be read as part of the
  // escape.
  const ConfigCase cases[] = {
      {"plain file", "BIOS\r\nSTORIES.DAT\r\n50\r\n20\r\n", "STORIES.DAT", 50, 20},
      {"numbers kept modulo 256", "BIOS\r\nS.DAT\r\n300\r\n-1\r\n", "S.DAT", 44, 255},
      {"only two lines", "BIOS\r\nS.DAT\r\n", "S.DAT", 0, 0},
      {"no line end after the last number", "BIOS\r\nS.DAT\r\n12\r\n7", "S.DAT", 12, 7},
      {"blank lines before the numbers", "BIOS\r\nS.DAT\r\n\r\n  \r\n\t12\r\n\r\n \r\n7\r\n",
       "S.DAT", 12, 7},
      {"the rest of a number's line is skipped", "BIOS\r\nS.DAT\r\n50 lines\r\n20 stories\r\n",
       "S.DAT", 50, 20},
      {"path of exactly 35 characters", "BIOS\r\n" + long_path.substr(0, 35) + "\r\n50\r\n20\r\n",
       long_path.substr(0, 35), 50, 20},
      {"long kit line skipped whole", "INTERRUPT DRIVEN PORT\r\nS.DAT\r\n5\r\n6\r\n", "S.DAT", 5,
       6},
      {"LF line ends", "BIOS\nS.DAT\n9\n8\n", "S.DAT", 9, 8},
      {"end-of-file mark ends the data",
       "BIOS\r\nS.DAT\r\n9\r\n\x1A"
       "8\r\n",
       "S.DAT", 9, 0},
      {"empty file", "", "", 0, 0},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases with missing lines expect 0, so values left from the case before must not remain.
    reset_story_settings();
    write_config(c.file);
    read_door_config();
    EXPECT_EQ(story_settings.story_list_path.view(), c.story_list_path);
    EXPECT_EQ(story_settings.max_lines, c.max_lines);
    EXPECT_EQ(story_settings.story_limit, c.story_limit);
  }
}

// Prints by length because a string_view need not end in a 0 byte. Exit code 99 tells this handler
// apart from the codes 1 and 106 expected elsewhere, and _Exit skips the exit handlers and static
// destructors of the child.
[[noreturn]] void print_fatal_message(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::_Exit(99);
}

// A story list name the door would cut, or one ending in a blank, names another file than
// the one meant; the door refuses it as a fatal error naming the line.
TEST_F(DoorConfigTest, RefusesAStoryListNameItWouldCutOrThatEndsInABlank) {
  set_fatal_error_handler(print_fatal_message);
  struct Refused {
    const char* what;
    std::string line;
    const char* message;
  };
  const Refused cases[] = {
      {"36 characters", std::string(36, 'P'), "is longer than 35 characters!"},
      {"a long absolute path", "/srv/pcb/doors/yarnloom/data/STORIES.DAT",
       "is longer than 35 characters!"},
      {"over 255 characters", std::string(300, 'P'), "is longer than 35 characters!"},
      {"a trailing space", "STORIES.DAT ", "ends in a blank!"},
      {"a trailing tab", "STORIES.DAT\t", "ends in a blank!"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    write_config("BIOS\r\n" + c.line + "\r\n50\r\n20\r\n");
    // The pattern may match any part of stderr; ".*" stands for the scratch directory, which
    // differs from run to run.
    EXPECT_EXIT(read_door_config(), ::testing::ExitedWithCode(99),
                "Error: Story list name on line 2 of .*YARNLOOM.CFG " + std::string(c.message));
  }
  // The handler is global, so it is taken out again before other tests run in this process.
  set_fatal_error_handler(nullptr);
}

TEST_F(DoorConfigTest, MissingFileEndsWithExitCode1AndShowsNothing) {
  // The pattern "^$" matches only an empty stderr.
  EXPECT_EXIT(read_door_config(), ::testing::ExitedWithCode(1), "^$");
  call_info.config_path = "NONE";  // start-up accepts it without a file; the door does not
  EXPECT_EXIT(read_door_config(), ::testing::ExitedWithCode(1), "^$");
}

TEST_F(DoorConfigTest, NumberLineThatIsNotANumberIsRuntimeError106) {
  write_config("BIOS\r\nS.DAT\r\nfifty\r\n20\r\n");
  EXPECT_EXIT(read_door_config(), ::testing::ExitedWithCode(106), "");
  // The last character is the letter O, not a zero. Text after a blank is skipped, as in "20
  // stories", but a letter joined to the digits spoils the number.
  write_config("BIOS\r\nS.DAT\r\n50\r\n2O\r\n");
  EXPECT_EXIT(read_door_config(), ::testing::ExitedWithCode(106), "");
}

TEST_F(DoorConfigTest, AdditionLineLimitStaysBetween1And98) {
  // Each pair is the stored max_lines and the limit expected: 0 is raised to 1, 120 and 255 come
  // down to 98, and the values between stay.
  const int cases[][2] = {{0, 1}, {1, 1}, {50, 50}, {98, 98}, {120, 98}, {255, 98}};
  for (const auto& c : cases) {
    story_settings.max_lines = static_cast<std::uint8_t>(c[0]);
    EXPECT_EQ(addition_line_limit(), c[1]) << "max_lines " << c[0];
  }
}

}  // namespace

}  // namespace yarnloom
