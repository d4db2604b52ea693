// `init DIR`: a complete sample board in a directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kit/board/pcboard_users.h"

namespace yarnloom_board {

using namespace lintel;

// PCBOARD.DAT lines 1 to 119 for a board in dir (absolute paths of its files).
std::vector<std::string> sample_pcboard_dat(const std::filesystem::path& dir);

// The door configuration file (BIOS, STORIES.DAT, 50 lines, 20 stories) and the file-security
// list every board starts with.
std::string sample_door_config();
std::string sample_file_security();

// The password every sample caller has: serve refuses it, and a password cannot be set to it.
inline constexpr std::string_view kSamplePassword = "CHANGEME";

// The sample callers, record 1 first: the sysop, ordinary callers, an expert, an expired one.
std::vector<UserRecord> sample_users();

// Writes the kit's help files (LTL...) into dir, replacing those there: what an install puts
// in place for a sysop to copy to a door directory. Returns 0, or 1 after a message on stderr.
int write_kit_help_files(const std::filesystem::path& dir);

enum class InitMode {
  kNewBoard,  // refuse a directory that holds any board file
  kRefresh,   // write the kit's help files again and whatever else is missing
};

// Writes the sample board into dir. A new board needs a directory without board files (or
// none at all). A refresh replaces only the kit's own help files (LTL...); every other file
// that is there (USERS, PCBOARD.DAT, the story list, the door configuration, ...) is kept, and
// story texts are never touched. Returns 0, or 1 after a message on stderr.
int init_board(const std::filesystem::path& dir, InitMode mode = InitMode::kNewBoard);

}  // namespace yarnloom_board
