// `serve --http PORT`: one web page with a terminal (xterm.js) and a websocket behind it.
// Each websocket is bridged to a node through the bridges' inbox, as a telnet caller would
// be: serve runs the logon dialogue and the door; this side only moves the bytes.
// The bridge runs libwebsockets' event loop on a thread of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tools/board/bridge_inbox.h"

namespace yarnloom_board {

struct WebPageFiles {
  std::filesystem::path page;   // index.html and the page's script
  std::filesystem::path xterm;  // xterm.js, xterm.css, addon-fit.js
};

// Where the page's files are: next to the installed program (../share/yarnloom/), else in
// the source tree it was built from. Empty paths when neither holds them.
WebPageFiles find_web_page_files();

// http://127.0.0.1:8080/ or http://[::1]:8080/: what the sysop opens in a browser.
std::string web_page_url(const std::string& bind, int port);

struct WebBridgeOptions {
  std::string bind;
  int port = 0;  // 0: any free port
  // For measurements only: each websocket echoes what it gets and reaches no node.
  bool echo = false;
};

class WebBridge {
 public:
  WebBridge();
  ~WebBridge();  // stops the bridge if it still runs
  WebBridge(const WebBridge&) = delete;
  WebBridge& operator=(const WebBridge&) = delete;

  // Listens and starts the thread; "" or the reason it cannot.
  std::string start(const WebBridgeOptions& options, const WebPageFiles& files, BridgeInbox& inbox);
  // The port taken, once started.
  int port() const;
  // Closes every websocket and the listener, and joins the thread. Safe to call twice.
  void stop();

  struct State;  // defined beside the event loop's callbacks

 private:
  std::unique_ptr<State> state_;
};

}  // namespace yarnloom_board
