// `serve DIR --port P --nodes N`: telnet callers on 127.0.0.1 (or --bind ADDR), one door
// process per node.
// A caller logs on with a name and password from USERS, gets the lowest free node (its own
// system directory DIR/NODEn) and the door on their socket; when the door ends with the
// caller still there, the board takes the call back. A caller beyond N nodes is told the
// board is busy. Each door's local console is a pty serve holds (node_console.h); the sysop
// reaches it, and the node list, through the board's socket (console_socket.h).
#pragma once

#include <filesystem>
#include <string>

#include "tools/board/listen_address.h"

namespace yarnloom_board {

struct ServeOptions {
  std::string bind = kDefaultBindAddress;  // an IPv4 or IPv6 address; "::" for every interface
  int port = 0;                            // 0: any free port; the one taken is printed
  int ssh_port = -1;                       // SSH callers on this port too; -1: none
  int nodes = 1;
  int first_node = 1;              // the lowest node this machine serves
  std::string door;                // the door program; see door_program()
  std::string mode;                // the door's third parameter, if any
  int logon_seconds = 120;         // a caller who has not logged on by then is hung up
  bool utf8 = false;               // callers' terminals take UTF-8, not CP437
  std::filesystem::path door_dir;  // the door's current directory; the board directory if empty
  int http_port = -1;              // the web page's port on the same address; -1: no page
  bool http_echo = false;          // the page's websocket only echoes (for measurements)
};

// Runs until SIGINT, SIGHUP or SIGTERM (the doors running then are sent SIGTERM, the sysop's
// disconnect, and waited for).
// Returns 0, or 1 after a message on stderr when the board cannot be served.
int serve_board(const std::filesystem::path& dir, const ServeOptions& options);

}  // namespace yarnloom_board
