/*
 * Compares the whole text of node_list_text, heading and padding included, so a change to a column
 * width or to the wording of an activity fails here.
 */
#include "tools/board/node_list.h"

#include <gtest/gtest.h>

namespace yarnloom_board {

namespace {

TEST(NodeList, OneLineANodeWithWhoIsOnItAndWhatTheCallDoes) {
  // The entries cover the five activities; nodes 1 and 10 show that numbers are right-aligned, and
  // an empty name shows as "-".
  std::vector<NodeListEntry> nodes = {{1, NodeActivity::kInDoor, "MARY SMITH", true},
                                      {2, NodeActivity::kFree, "", false},
                                      {3, NodeActivity::kLoggingOn, "", false},
                                      {4, NodeActivity::kBackFromDoor, "JOHN DOE", false},
                                      {10, NodeActivity::kHangingUp, "JOHN DOE", false}};
  EXPECT_EQ(node_list_text(nodes),
            "node  caller                     activity\n"
            "   1  MARY SMITH                 in the door, spy attached\n"
            "   2  -                          free\n"
            "   3  -                          logging on\n"
            "   4  JOHN DOE                   back from the door\n"
            "  10  JOHN DOE                   hanging up\n");
}

TEST(NodeList, ANameCannotSendControlsToTheSysopsTerminal) {
  // The literal is split before the 1 because a hex escape takes in the hex digits that follow it.
  // ESC, CR, LF, DEL and 0x9b become one '?' each, while the printable "[2J" stays.
  std::vector<NodeListEntry> nodes = {{1, NodeActivity::kInDoor,
                                       "EVE\x1b[2J\r\n\x7f\x9b"
                                       "1",
                                       false}};
  EXPECT_EQ(node_list_text(nodes),
            "node  caller                     activity\n"
            "   1  EVE?[2J????1               in the door\n");
}

}  // namespace

}  // namespace yarnloom_board
