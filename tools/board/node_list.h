// What `nodes` shows: each of serve's nodes, who is on it and what the call is doing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace yarnloom_board {

enum class NodeActivity { kFree, kLoggingOn, kInDoor, kBackFromDoor, kHangingUp };

struct NodeListEntry {
  int node = 0;
  NodeActivity activity = NodeActivity::kFree;
  std::string name;  // the caller's USERS name once logged on
  bool spied = false;
};

// One line a node, under a heading. A name is shown as printable ASCII only (anything else
// as '?'), so that nothing in it reaches the sysop's terminal as a control.
std::string node_list_text(const std::vector<NodeListEntry>& nodes);

}  // namespace yarnloom_board
