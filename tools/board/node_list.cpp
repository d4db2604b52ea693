/*
 * Formats the nodes as a plain text table, one line for each entry in the order given, under a
 * fixed heading.
 */
#include "tools/board/node_list.h"

#include <cstdio>

namespace yarnloom_board {

namespace {

constexpr int kNameWidth = 25;

const char* activity_words(NodeActivity activity) {
  switch (activity) {
    case NodeActivity::kFree:
      return "free";
    case NodeActivity::kLoggingOn:
      return "logging on";
    case NodeActivity::kInDoor:
      return "in the door";
    case NodeActivity::kBackFromDoor:
      return "back from the door";
    case NodeActivity::kHangingUp:
      return "hanging up";
  }
  return "";
}

std::string shown_name(std::string_view name) {
  std::string shown;
  for (char c : name) shown += (c >= ' ' && c <= '~') ? c : '?';
  return shown.empty() ? "-" : shown;
}

}  // namespace

std::string node_list_text(const std::vector<NodeListEntry>& nodes) {
  std::string text = "node  caller                     activity\n";
  for (const NodeListEntry& n : nodes) {
    char line[160];
    // The width pads short names to 25 but does not cut longer ones; snprintf keeps the line
    // within the buffer.
    std::snprintf(line, sizeof line, "%4d  %-*s  %s%s\n", n.node, kNameWidth,
                  shown_name(n.name).c_str(), activity_words(n.activity),
                  n.spied ? ", spy attached" : "");
    text += line;
  }
  return text;
}

}  // namespace yarnloom_board
