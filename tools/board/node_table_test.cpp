/*
 * Takes, releases and counts nodes in tables numbered from 1 and from 11. Each test builds its own
 * table, so the numbers it expects depend only on its own earlier calls.
 */
#include "tools/board/node_table.h"

#include <gtest/gtest.h>

namespace yarnloom_board {

namespace {

TEST(NodeTable, TakesTheLowestFreeNodeAndRefusesWhenAllAreTaken) {
  NodeTable table = node_table(3);
  EXPECT_EQ(take_node(table), 1);
  EXPECT_EQ(take_node(table), 2);
  EXPECT_EQ(take_node(table), 3);
  EXPECT_EQ(take_node(table), std::nullopt);
  EXPECT_EQ(nodes_in_use(table), 3);

  // Freeing 2 while 1 and 3 stay taken leaves a gap, which the next take must fill.
  release_node(table, 2);
  EXPECT_EQ(nodes_in_use(table), 2);
  EXPECT_EQ(take_node(table), 2);
  EXPECT_EQ(take_node(table), std::nullopt);
}

TEST(NodeTable, ReleasingANodeNotTakenOrOutOfRangeChangesNothing) {
  NodeTable table = node_table(2);
  ASSERT_EQ(take_node(table), 1);
  // 0 and -1 fall below the first node, 3 and 99 past the last, and 2 is in range but already
  // free.
  for (int node : {0, -1, 3, 99, 2}) release_node(table, node);
  EXPECT_EQ(nodes_in_use(table), 1);
  EXPECT_EQ(take_node(table), 2);
}

TEST(NodeTable, AMachineThatStartsAtNodeElevenGivesElevenUp) {
  NodeTable table = node_table(2, 11);
  EXPECT_EQ(take_node(table), 11);
  EXPECT_EQ(take_node(table), 12);
  EXPECT_EQ(take_node(table), std::nullopt);
  for (int node : {1, 2, 10, 13}) release_node(table, node);  // another machine's nodes
  EXPECT_EQ(nodes_in_use(table), 2);
  release_node(table, 11);
  EXPECT_EQ(take_node(table), 11);
}

TEST(NodeTable, ABoardWithoutNodesHasNoneToGive) {
  NodeTable table = node_table(0);
  EXPECT_EQ(take_node(table), std::nullopt);
}

}  // namespace

}  // namespace yarnloom_board
