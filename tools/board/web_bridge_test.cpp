/*
 * Checks the page URL text and the bridge's start and stop against real loopback sockets and a
 * temporary directory. An empty string from start() means success; otherwise the string holds the
 * reason, which the refusal test searches. The fixture builds the directory before each bridge
 * test and removes it afterwards.
 */
#include "tools/board/web_bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tools/board/listen_address.h"

namespace yarnloom_board {

namespace {

TEST(WebPageUrl, NamesTheAddressAsABrowserTakesIt) {
  struct Case {
    const char* bind;
    int port;
    const char* url;
  };
  // IPv6 addresses gain brackets to keep their colons apart from the port's, and port 80 stays
  // written out.
  for (const Case& c :
       {Case{"127.0.0.1", 8080, "http://127.0.0.1:8080/"}, Case{"::1", 80, "http://[::1]:80/"},
        Case{"::", 2324, "http://[::]:2324/"}}) {
    EXPECT_EQ(web_page_url(c.bind, c.port), c.url) << c.bind;
  }
}

// A page directory of two files, enough for the bridge to start on.
struct PageFiles : testing::Test {
  void SetUp() override {
    char dir[] = "/tmp/web-bridge-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // mkdtemp has overwritten the X's in dir, so both paths name the new directory.
    files.page = files.xterm = root = dir;
    std::ofstream(root / "index.html") << "<!DOCTYPE html>";
    std::ofstream(root / "xterm.js") << "";
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::filesystem::path root;
  WebPageFiles files;
};

TEST_F(PageFiles, StartsOnAFreePortAndStopsTwiceSafely) {
  BridgeInbox inbox;
  WebBridge bridge;
  ASSERT_EQ(bridge.start({"127.0.0.1", 0, false}, files, inbox), "");
  EXPECT_GT(bridge.port(), 0);
  bridge.stop();
  bridge.stop();
}

TEST_F(PageFiles, RefusesToStartWithoutItsFilesOrItsPort) {
  std::string error;
  // Held open through the loop, this socket keeps its kernel-chosen port occupied for the second
  // case.
  int taken = listen_on("127.0.0.1", 0, error);
  ASSERT_GE(taken, 0) << error;
  struct Case {
    WebPageFiles files;
    int port;
    const char* reason;
  };
  for (const Case& c : {Case{WebPageFiles{}, 0, "the web page's files are not installed"},
                        Case{files, listening_port(taken), "cannot listen on 127.0.0.1 port"}}) {
    BridgeInbox inbox;
    WebBridge bridge;
    std::string refused = bridge.start({"127.0.0.1", c.port, false}, c.files, inbox);
    EXPECT_NE(refused.find(c.reason), std::string::npos) << refused;
  }
  close(taken);
}

}  // namespace

}  // namespace yarnloom_board
