// A node's own system directory (NODEn inside the board directory) with the files PCBoard
// writes for the door: PCBOARD.DAT naming the node, and PCBOARD.SYS for its caller. The
// board's USERS, caller log and door files stay shared through PCBOARD.DAT's paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kit/board/pcboard_sys.h"

namespace yarnloom_board {

using namespace lintel;

// The door builds 50-character names in its system directory, PCBOARD.SYS among them.
inline constexpr std::size_t kLongestSystemDirectory = 50 - std::string_view("/PCBOARD.SYS").size();

std::filesystem::path node_directory(const std::filesystem::path& board, int node);

// The board's PCBOARD.DAT with lines 90 and 91 saying "networked, this node" and, when
// board_name is not empty, line 94 naming the board. Lines end in CR LF; missing lines up to
// 119 are added empty.
std::string node_pcboard_dat(std::string_view board_dat, int node, std::string_view board_name);

// Makes the node's directory and writes its PCBOARD.DAT and PCBOARD.SYS. Gives what went
// wrong (a directory too long for the door, a file that cannot be read or written), or "".
std::string write_node_files(const std::filesystem::path& board, int node,
                             const PcboardSysBlock& sys, std::string_view board_name = "");

}  // namespace yarnloom_board
