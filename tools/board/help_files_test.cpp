#include "tools/board/help_files.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kit/board/call_info.h"
#include "kit/board/pcboard_sys.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "tests/support/fresh_kit_test_support.h"

namespace yarnloom_board {

using namespace lintel;

namespace {

// The tokens the help files mean to hold. Any other token that a line forms by accident
// ("$CYAN$C$DEFAULT$" holds "$C$", the connect speed) changes what the caller sees.
constexpr std::string_view kMeantTokens[] = {"$YELLOW$", "$DEFAULT$", "$CYAN$",     "$GREEN$",
                                             "$RED$",    "@FIRST@",   "@BOARDNAME@"};

std::string expanded(std::string_view text) {
  Text<255> t(text);
  expand_macros(t);
  return t.str();
}

// The line as its writer meant it: each meant token replaced by what it shows alone.
std::string as_meant(std::string line) {
  for (std::string_view token : kMeantTokens) {
    std::string value = expanded(token);
    for (std::size_t at = line.find(token); at != std::string::npos;
         at = line.find(token, at + value.size())) {
      line.replace(at, token.size(), value);
    }
  }
  return line;
}

TEST(HelpFilesTest, EveryLineShowsOnlyTheTokensItMeans) {
  reset_whole_kit_for_test();
  output_state.graphics = true;
  call_info.caller_name = "JOHN DOE";
  pcboard_sys.block.connect_speed.set("38400");
  for (const HelpFile& file : sample_help_files()) {
    for (const std::string& line : file.lines) {
      SCOPED_TRACE(std::string(file.name) + ": " + line);
      EXPECT_EQ(expanded(line), as_meant(line));
    }
  }
  reset_whole_kit_for_test();
}

TEST(HelpFilesTest, TheMessageEntryCommandsShowTheirLetters) {
  reset_whole_kit_for_test();
  const HelpFile* entry = nullptr;
  for (const HelpFile& file : sample_help_files()) {
    if (std::string_view(file.name) == "LTLENTR") entry = &file;
  }
  ASSERT_NE(entry, nullptr);
  std::string shown;
  for (const std::string& line : entry->lines) shown += expanded(line) + "\n";
  for (std::string_view command :
       {"A)bort", "C)ont", "D)el", "E)dit", "I)ns", "L)ist", "S)ave", "V)isual"}) {
    EXPECT_NE(shown.find("  " + std::string(command)), std::string::npos) << command;
  }
  reset_whole_kit_for_test();
}

}  // namespace

}  // namespace yarnloom_board
