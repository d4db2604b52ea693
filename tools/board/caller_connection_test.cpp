/*
 * Checks caller_still_connected on real sockets, both TCP connections and Unix socket pairs. The
 * first test makes a fresh connection for each case, lets one thing happen to it, waits until the
 * checked end has noticed and compares the answer. The second keeps one caller idle and connected
 * while another thread sends signals to the checking thread, so a poll cut short must not read as
 * a lost caller.
 */
#include "tools/board/caller_connection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace yarnloom_board {

namespace {

struct Ends {
  int board = -1;   // serve's end, the one checked
  int caller = -1;  // the caller's end
};

// A TCP connection on the loopback, as serve accepts a telnet caller.
Ends tcp_ends() {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  Ends ends;
  // address has port 0, so bind takes a free port chosen by the kernel, and getsockname writes
  // that port back for connect to use. If a step fails, board stays -1, which the test's ASSERT_GE
  // catches.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    ends.caller = socket(AF_INET, SOCK_STREAM, 0);
    // The kernel completes the connection from the listen queue, so one thread can connect first
    // and accept afterwards.
    if (connect(ends.caller, reinterpret_cast<sockaddr*>(&address), size) == 0) {
      ends.board = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
    }
  }
  // Closing the listener does not touch the connection already accepted.
  close(listener);
  return ends;
}

// A socket pair, as a bridge hands serve a browser or SSH caller.
Ends pair_ends() {
  int fds[2] = {-1, -1};
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  return Ends{fds[0], fds[1]};
}

// Until what the caller did has reached the board's end (the loopback may deliver it later).
void wait_for_news(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  // Waits five seconds at most. A timeout is not reported here: the check that follows then shows
  // the wrong answer.
  poll(&p, 1, 5000);
}

enum class Happening {
  kNothing,
  kKeysTyped,
  kCallerClosed,
  kCallerStoppedSending,
  kReset,
  kHungUpHere
};

TEST(CallerStillConnected, TellsALiveCallerFromOneWhoseLineHasGone) {
  struct Case {
    const char* what;
    Happening happening;
    bool tcp_only;
    bool connected;
  };
  for (const Case& c :
       {Case{"nothing waiting", Happening::kNothing, false, true},
        Case{"keys typed ahead", Happening::kKeysTyped, false, true},
        Case{"the caller closed", Happening::kCallerClosed, false, false},
        Case{"the caller stopped sending", Happening::kCallerStoppedSending, false, false},
        Case{"the caller's line reset", Happening::kReset, true, false},
        Case{"the door hung up", Happening::kHungUpHere, false, false}}) {
    for (bool tcp : {true, false}) {
      // The reset case relies on SO_LINGER making close abort the connection, which is TCP
      // behaviour, so the socket pair skips it.
      if (c.tcp_only && !tcp) continue;
      SCOPED_TRACE(std::string(c.what) + (tcp ? " (TCP)" : " (socket pair)"));
      Ends ends = tcp ? tcp_ends() : pair_ends();
      ASSERT_GE(ends.board, 0);
      ASSERT_GE(ends.caller, 0);
      switch (c.happening) {
        case Happening::kNothing:
          break;
        case Happening::kKeysTyped:
          // Unread input makes the socket readable without any hang-up flag, so POLLIN alone must
          // not count as gone.
          ASSERT_EQ(send(ends.caller, "q\r", 2, 0), 2);
          wait_for_news(ends.board);
          break;
        case Happening::kCallerClosed:
          close(ends.caller);
          ends.caller = -1;
          wait_for_news(ends.board);
          break;
        case Happening::kCallerStoppedSending:
          // Only the sending half is shut and the descriptor stays open, so it is still closed at
          // the end of the case.
          shutdown(ends.caller, SHUT_WR);
          wait_for_news(ends.board);
          break;
        case Happening::kReset: {
          // Lingering switched on with a time of zero makes close send a reset instead of an
          // orderly end.
          linger abortive{1, 0};
          setsockopt(ends.caller, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
          close(ends.caller);
          ends.caller = -1;
          wait_for_news(ends.board);
          break;
        }
        case Happening::kHungUpHere:
          // This acts on the checked end itself, so there is nothing to wait for.
          shutdown(ends.board, SHUT_RDWR);
          break;
      }
      EXPECT_EQ(caller_still_connected(ends.board), c.connected);
      close(ends.board);
      if (ends.caller >= 0) close(ends.caller);
    }
  }
}

// Counted where signals are handled, not where they are sent: a SIGCHLD sent while one is already
// pending merges with it.
std::atomic<int> signals_handled{0};

void count_signal(int) {
  signals_handled.fetch_add(1, std::memory_order_relaxed);
}

// Doors that end while serve checks another door's caller: their SIGCHLD must not pass for
// that caller having gone.
TEST(CallerStillConnected, AnIdleCallerStaysConnectedWhileSignalsArrive) {
  constexpr int kSignals = 2000;
  struct sigaction action {};
  struct sigaction saved {};
  action.sa_handler = count_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // as serve installs its handlers
  ASSERT_EQ(sigaction(SIGCHLD, &action, &saved), 0);
  signals_handled = 0;

  Ends ends = pair_ends();
  ASSERT_GE(ends.board, 0);
  // pthread_kill aims at this thread, so the signals interrupt its poll and not the sending
  // thread.
  pthread_t checker = pthread_self();
  std::atomic<bool> stop{false};
  std::thread doors_ending([&] {
    while (!stop) pthread_kill(checker, SIGCHLD);
  });
  int checks = 0;
  int taken_for_gone = 0;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (signals_handled < kSignals && std::chrono::steady_clock::now() < give_up) {
    ++checks;
    if (!caller_still_connected(ends.board)) ++taken_for_gone;
  }
  stop = true;
  // The sender has ended before the old SIGCHLD action is put back.
  doors_ending.join();
  sigaction(SIGCHLD, &saved, nullptr);
  close(ends.board);
  close(ends.caller);

  ASSERT_GE(signals_handled.load(), kSignals) << "too few signals came to test anything";
  EXPECT_EQ(taken_for_gone, 0) << "of " << checks << " checks";
}

}  // namespace

}  // namespace yarnloom_board
