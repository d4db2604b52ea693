// The sysop's side of a running `serve`: `nodes` lists the nodes and who is on each; `spy`
// attaches the sysop's terminal to a node's local console (the door's screen with its status
// rows, every sysop key going to the door) until Ctrl-] detaches, leaving the call running.
#pragma once

#include <filesystem>

namespace yarnloom_board {

// Ctrl-], as telnet has it: the door gives it no meaning.
inline constexpr unsigned char kSpyDetachKey = 0x1D;

int list_nodes(const std::filesystem::path& board);
int spy_on_node(const std::filesystem::path& board, int node);

}  // namespace yarnloom_board
