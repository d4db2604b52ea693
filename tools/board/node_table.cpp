#include "tools/board/node_table.h"

#include <algorithm>

NodeTable node_table(int nodes) {
  return NodeTable{std::vector<bool>(std::max(nodes, 0), false)};
}

std::optional<int> take_node(NodeTable& table) {
  for (std::size_t i = 0; i < table.taken.size(); ++i) {
    if (!table.taken[i]) {
      table.taken[i] = true;
      return static_cast<int>(i + 1);
    }
  }
  return std::nullopt;
}

void release_node(NodeTable& table, int node) {
  if (node >= 1 && static_cast<std::size_t>(node) <= table.taken.size()) {
    table.taken[node - 1] = false;
  }
}

int nodes_in_use(const NodeTable& table) {
  return static_cast<int>(std::count(table.taken.begin(), table.taken.end(), true));
}
