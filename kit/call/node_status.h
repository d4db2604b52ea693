// The node status file of a networked board: the list of the nodes (Alt-M) and the chat
// requests other nodes address to this one.
#pragma once

#include <cstddef>

namespace lintel {

// One 53-byte record of the node status file; record n (from 1) belongs to node n.
struct NodeStatusRecord {
  char status;        // the status letter
  char chat_node;     // the node this one asks to chat with, as a digit
  char node_text[2];  // a blank first marks an empty record
  char name[25];      // blank-padded
  char city[24];
};
static_assert(sizeof(NodeStatusRecord) == 53);

// "Available for Chat" and the others; any unknown letter is "Chatting with Node ".
const char* node_status_text(char letter);

// The header and one line for each node that has a record; nothing when the file cannot be
// opened. Stops showing at the More prompt's No.
void node_status_list();
// On a networked board, at most once per poll interval (PCBOARD.DAT line 93): shows every
// request addressed to this node, then never looks again during the call.
void chat_request_check();

}  // namespace lintel
