// `init DIR`: a complete sample board in a directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kit/lifecycle/pcboard_users.h"

// PCBOARD.DAT lines 1 to 119 for a board in dir (absolute paths of its files).
std::vector<std::string> sample_pcboard_dat(const std::filesystem::path& dir);

// The sample callers, record 1 first: the sysop, ordinary callers, an expert, an expired one.
std::vector<UserRecord> sample_users();

// Writes every file of the board; an existing USERS file and story list are kept. Returns 0,
// or 1 after a message on stderr.
int init_board(const std::filesystem::path& dir);
