/*
 * Hands out node numbers from a table of flags: a node is its index plus `first`, and taking and
 * releasing must agree on that offset.
 */
#include "tools/board/node_table.h"

#include <algorithm>

namespace yarnloom_board {

NodeTable node_table(int nodes, int first) {
  return NodeTable{first, std::vector<bool>(std::max(nodes, 0), false)};
}

std::optional<int> take_node(NodeTable& table) {
  for (std::size_t i = 0; i < table.taken.size(); ++i) {
    if (!table.taken[i]) {
      table.taken[i] = true;
      return table.first + static_cast<int>(i);
    }
  }
  return std::nullopt;
}

void release_node(NodeTable& table, int node) {
  int index = node - table.first;
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index >= 0 && static_cast<std::size_t>(index) < table.taken.size()) {
    table.taken[index] = false;
  }
}

int nodes_in_use(const NodeTable& table) {
  return static_cast<int>(std::count(table.taken.begin(), table.taken.end(), true));
}

}  // namespace yarnloom_board
