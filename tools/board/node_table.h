// The board's nodes: which are taken by a caller and which are free.
#pragma once

#include <optional>
#include <vector>

namespace yarnloom_board {

struct NodeTable {
  int first = 1;            // this machine's lowest node: machines sharing a board differ
  std::vector<bool> taken;  // index 0 is the first node
};

NodeTable node_table(int nodes, int first = 1);

// The lowest free node, now taken; nothing when every node has a caller.
std::optional<int> take_node(NodeTable& table);

// Frees a node taken before; any other number is ignored.
void release_node(NodeTable& table, int node);

int nodes_in_use(const NodeTable& table);

}  // namespace yarnloom_board
