/*
 * Tests the request parser from a table, the server's side over real sockets in a temporary board
 * directory, and the answers over socket pairs. The fixture owns the listening ConsoleSocket, and
 * one_turn stands in for a pass of serve's poll loop, so most tests play client and server in turn
 * on one thread. The test for another account forks, because the uid that the server checks
 * belongs to the connecting process.
 */
#include "tools/board/console_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace yarnloom_board {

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
    // Stops the test on a mismatch, so the code below may read both values once request is known
    // to be set.
    ASSERT_EQ(request.has_value(), c.kind.has_value());
    if (!request) continue;
    EXPECT_EQ(request->kind, *c.kind);
    EXPECT_EQ(request->node, c.node);
  }
}

class ConsoleSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be an array that can be changed.
    char name[] = "/tmp/console-socket-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    board = name;
  }
  void TearDown() override {
    // Closes the listener and any waiting connections before their directory goes. It does nothing
    // if the test never opened the socket.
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
  // The first socket never accepts here, yet the second's probe connects: the kernel completes it
  // from the listen queue.
  EXPECT_EQ(open_console_socket(second, board), "another serve is running for " + board.string());
  EXPECT_EQ(second.listener, -1);
}

TEST_F(ConsoleSocketTest, TakesOverASocketLeftByAServeThatIsGoneButNoOtherFile) {
  ASSERT_EQ(open_console_socket(socket, board), "");
  // Closing the descriptor leaves the file in place, as a killed process would. Connecting to it
  // then fails, which is how the next open knows it may remove the file.
  close(socket.listener);  // gone without removing its socket
  // Forgotten so that nothing later closes this number again after it has been reused.
  socket.listener = -1;
  ASSERT_TRUE(std::filesystem::exists(console_socket_path(board)));
  EXPECT_EQ(open_console_socket(socket, board), "");
  close_console_socket(socket);
  EXPECT_FALSE(std::filesystem::exists(console_socket_path(board)));

  // An ordinary file at the path must stop the open and still be there afterwards.
  std::ofstream(console_socket_path(board)) << "the sysop's notes";
  EXPECT_NE(open_console_socket(socket, board).find("is in the way"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(console_socket_path(board)));
}

// One turn of serve's loop: poll what the socket wants polled, take what is complete.
std::vector<ReadyRequest> one_turn(ConsoleSocket& socket) {
  std::vector<pollfd> fds;
  add_console_socket_fds(socket, fds);
  // Waits a second at most, so a turn with nothing to read cannot hang the test.
  poll(fds.data(), fds.size(), 1000);
  return take_console_requests(socket, fds);
}

TEST_F(ConsoleSocketTest, ARequestMayComeInPiecesAndABadOneIsAnsweredAndClosed) {
  ASSERT_EQ(open_console_socket(socket, board), "");
  struct Case {
    std::vector<std::string> pieces;
    bool taken;  // complete and known: handed to serve
    std::string answer;
  };
  for (const Case& c :
       {Case{{"spy ", "2\n"}, true, ""}, Case{{"nodes\r\n"}, true, ""},
        Case{{"spy 0\n"}, false, "serve does not know that request\n"},
        Case{{std::string(40, 'x')}, false, "serve does not know that request\n"}}) {
    // The cases cover a line split over two writes, a line ending in "\r\n", a node number out of
    // range, and 40 bytes with no line end, which pass the limit of 32 and are answered without
    // waiting for more.
    SCOPED_TRACE(c.pieces.front());
    int client = connect_console_socket(board);
    ASSERT_GE(client, 0);
    // This turn can only accept: the new connection was not in the poll set, so its data is read
    // from the next turn on.
    EXPECT_TRUE(one_turn(socket).empty());  // accepted
    std::vector<ReadyRequest> ready;
    for (const std::string& piece : c.pieces) {
      ASSERT_EQ(write(client, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      // Each piece gets a turn of its own. After "spy " the request is still waiting, and "2\n"
      // completes it.
      std::vector<ReadyRequest> now = one_turn(socket);
      ready.insert(ready.end(), now.begin(), now.end());
    }
    ASSERT_EQ(ready.size(), c.taken ? 1u : 0u);
    if (c.taken) {
      // A taken request's connection belongs to the caller, here the test.
      close(ready[0].fd);
    } else {
      // The refusal was queued before the server closed its end. The empty request may fail to go
      // out, but the answer can still be read.
      ConsoleAnswer answer = ask_console(client, "");
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.text, c.answer);
    }
    EXPECT_TRUE(socket.pending.empty());
    close(client);
  }
}

TEST_F(ConsoleSocketTest, AnotherAccountIsRefusedEvenPastTheSocketsMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another account";
  ASSERT_EQ(open_console_socket(socket, board), "");
  // Open the way the file's mode would have shut, so that serve's own check is what refuses.
  ASSERT_EQ(chmod(board.c_str(), 0755), 0);
  ASSERT_EQ(chmod(console_socket_path(board).c_str(), 0666), 0);
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, since giving up root's uid also gives up the right to change
    // groups. The exit codes 2, 3 and 4 tell the parent which step failed.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = connect_console_socket(board);
    if (fd < 0) _exit(3);
    // serve may refuse before the request is written: the refusal must still be read.
    ConsoleAnswer refused = ask_console(fd, "nodes");
    if (refused.ok || write(answer[1], refused.text.data(), refused.text.size()) < 0) _exit(4);
    // _exit ends the child here, so it does not go on to the fixture's teardown and the remaining
    // tests.
    _exit(0);
  }
  // With the parent's writing end closed, the read below sees an end instead of waiting forever if
  // the child wrote nothing.
  close(answer[1]);
  std::vector<ReadyRequest> ready;
  // A refused connection never becomes ready, so all three turns run, each waiting a second at
  // most.
  for (int turn = 0; turn < 3 && ready.empty(); ++turn) ready = one_turn(socket);
  EXPECT_TRUE(ready.empty());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  char text[128] = {};
  EXPECT_GT(read(answer[0], text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "only the account running serve may use its socket\n");
  close(answer[0]);
}

TEST(ConsoleAnswer, AnOkCarriesTheConsoleAndARefusalOrAnythingElseSaysWhy) {
  struct Case {
    bool refusal;
    std::string_view text;
    bool ok;
    std::string_view shown;
  };
  for (const Case& c :
       {Case{false, "", true, ""}, Case{false, "node list\n", true, "node list\n"},
        Case{true, "no caller is on node 2\n", false, "no caller is on node 2\n"}}) {
    SCOPED_TRACE(c.text);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    if (c.refusal) {
      send_console_refusal(pair[0], c.text);
    } else {
      ASSERT_TRUE(send_console_answer(pair[0], c.text, pipe_fds[1]));
    }
    // Closing the answering end first shows that text and descriptor outlast it, and gives a
    // refusal the end of connection its reader waits for.
    close(pair[0]);
    ConsoleAnswer answer = ask_console(pair[1], "spy 2");
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.text, c.shown);
    // A console comes with an "ok" and with nothing else.
    EXPECT_EQ(answer.console_fd >= 0, c.ok);
    if (answer.console_fd >= 0) {
      // A byte written to the received descriptor comes out of the pipe's reading end, so it is
      // the same pipe and not merely a valid number.
      ASSERT_EQ(write(answer.console_fd, "x", 1), 1);
      char byte = 0;
      EXPECT_EQ(read(pipe_fds[0], &byte, 1), 1);
      EXPECT_EQ(byte, 'x');
      close(answer.console_fd);
    }
    for (int fd : {pair[1], pipe_fds[0], pipe_fds[1]}) close(fd);
  }
  // What is not serve's answer (a connection closed at once) is not taken as one.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  close(pair[0]);
  ConsoleAnswer none = ask_console(pair[1], "nodes");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.text, "serve gave no answer\n");
  close(pair[1]);
}

}  // namespace

}  // namespace yarnloom_board
