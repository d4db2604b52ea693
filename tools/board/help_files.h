// The kit's help and display files as the sample board ships them.
#pragma once

#include <string>
#include <vector>

namespace yarnloom_board {

struct HelpFile {
  const char* name;
  std::vector<std::string> lines;
};

// LTLENTR, LTLVIS, LTLMORE, LTLXMORE, LTLCHAT, LTLREQ, LTLDUMP and the board's own small
// display files (the logoff screen, a news bulletin).
const std::vector<HelpFile>& sample_help_files();

}  // namespace yarnloom_board
