#include "tools/board/console_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

TEST(ConsoleRequest, ReadsNodesAndSpyOnANodeAndNothingElse) {
  struct Case {
    const char* line;
    std::optional<ConsoleRequest::Kind> kind;
    int node;
  };
  using Kind = ConsoleRequest::Kind;
  for (const Case& c : {Case{"nodes", Kind::kNodes, 0}, Case{"spy 1", Kind::kSpy, 1},
                        Case{"spy 999", Kind::kSpy, 999}, Case{"spy 0", std::nullopt, 0},
                        Case{"spy -1", std::nullopt, 0}, Case{"spy ", std::nullopt, 0},
                        Case{"spy 1 2", std::nullopt, 0}, Case{"spy 1x", std::nullopt, 0},
                        Case{"spy 99999999999", std::nullopt, 0}, Case{"spy", std::nullopt, 0},
                        Case{"nodes ", std::nullopt, 0}, Case{"NODES", std::nullopt, 0},
                        Case{"", std::nullopt, 0}}) {
    SCOPED_TRACE(c.line);
    std::optional<ConsoleRequest> request = parse_console_request(c.line);
    ASSERT_EQ(request.has_value(), c.kind.has_value());
    if (!request) continue;
    EXPECT_EQ(request->kind, *c.kind);
    EXPECT_EQ(request->node, c.node);
  }
}

class ConsoleSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/console-socket-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    board = name;
  }
  void TearDown() override {
    close_console_socket(socket);
    std::filesystem::remove_all(board);
  }
  std::filesystem::path board;
  ConsoleSocket socket;
};

TEST_F(ConsoleSocketTest, OnlyThisAccountMayConnectAndASecondServeIsRefused) {
  ASSERT_EQ(open_console_socket(socket, board), "");
  struct stat found {};
  ASSERT_EQ(stat(console_socket_path(board).c_str(), &found), 0);
  EXPECT_EQ(found.st_mode & 0777, 0600u);

  ConsoleSocket second;
  EXPECT_EQ(open_console_socket(second, board), "another serve is running for " + board.string());
  EXPECT_EQ(second.listener, -1);
}

TEST_F(ConsoleSocketTest, TakesOverASocketLeftByAServeThatIsGoneButNoOtherFile) {
  ASSERT_EQ(open_console_socket(socket, board), "");
  close(socket.listener);  // gone without removing its socket
  socket.listener = -1;
  ASSERT_TRUE(std::filesystem::exists(console_socket_path(board)));
  EXPECT_EQ(open_console_socket(socket, board), "");
  close_console_socket(socket);
  EXPECT_FALSE(std::filesystem::exists(console_socket_path(board)));

  std::ofstream(console_socket_path(board)) << "the sysop's notes";
  EXPECT_NE(open_console_socket(socket, board).find("is in the way"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(console_socket_path(board)));
}

TEST(ConsoleAnswer, CarriesTheConsoleWithItsText) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_TRUE(send_console_answer(pair[0], "attached\n", pipe_fds[1]));
  int received = -1;
  EXPECT_EQ(receive_console_answer(pair[1], received), "attached\n");
  ASSERT_GE(received, 0);
  ASSERT_EQ(write(received, "x", 1), 1);
  char byte = 0;
  EXPECT_EQ(read(pipe_fds[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  close(received);

  // A refusal comes without one, and the connection's end closes the answer.
  ASSERT_TRUE(send_console_answer(pair[0], "no caller is on node 2\n"));
  close(pair[0]);
  EXPECT_EQ(receive_console_answer(pair[1], received), "no caller is on node 2\n");
  EXPECT_EQ(received, -1);
  for (int fd : {pair[1], pipe_fds[0], pipe_fds[1]}) close(fd);
}

}  // namespace
