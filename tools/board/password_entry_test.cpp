/*
 * Feeds read_new_password from a memory stream for the pipe cases and from a pseudo-terminal for
 * the others, then checks the password, the reason for a refusal and what the terminal echoed. On
 * the terminal a second thread does the typing, because the call blocks until a line arrives.
 */
#include "tools/board/password_entry.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace yarnloom_board {

namespace {

struct Case {
  const char* typed;
  bool on_terminal;
  const char* password;  // nullptr: refused
  const char* error;
};

std::optional<std::string> enter(const Case& c, std::string& error, std::string& echoed) {
  if (!c.on_terminal) {
    std::FILE* in = fmemopen(const_cast<char*>(c.typed), std::string(c.typed).size(), "r");
    std::optional<std::string> got = read_new_password(in, error);
    std::fclose(in);
    return got;
  }
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return std::nullopt;
  std::FILE* in = fdopen(slave, "r");
  // The caller types once the echo is off, as a person answering the prompt does.
  std::thread typist([&] {
    termios mode{};
    for (int i = 0; i < 5000; ++i) {
      // Asked on the master, tcgetattr reports the modes set on the slave, so this sees ask_hidden
      // turn ECHO off. Text written before that would be echoed. The loop gives up after 5000
      // waits of 1 ms.
      if (tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string typed = c.typed;
    // Both lines go in one write, so the second waits in the terminal's input until the second
    // prompt reads it.
    EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  });
  std::optional<std::string> got = read_new_password(in, error);
  typist.join();
  char buffer[256];
  pollfd p{master, POLLIN, 0};
  // The zero timeout takes what is already there and ends the loop, without blocking, once nothing
  // is left.
  while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    echoed.append(buffer, static_cast<std::size_t>(n));
  }
  // Closes the slave descriptor too, since fdopen gave it to the stream.
  std::fclose(in);
  close(master);
  return got;
}

TEST(PasswordEntry, TypedTwiceOnATerminalOrOnceOnAPipe) {
  const Case cases[] = {
      {"weft\n", false, "WEFT", ""},
      {"Weft\r\n", false, "WEFT", ""},
      {"", false, nullptr, "no password on standard input"},
      {"loom42\nloom42\n", true, "LOOM42", ""},
      {"loom42\nLOOM42\n", true, "LOOM42", ""},
      {"loom42\nloom43\n", true, nullptr, "the two passwords differ"},
  };
  for (const Case& c : cases) {
    std::string error, echoed;
    std::optional<std::string> got = enter(c, error, echoed);
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    if (c.password == nullptr) {
      EXPECT_FALSE(got);
      EXPECT_EQ(error, c.error);
    } else {
      ASSERT_TRUE(got) << error;
      EXPECT_EQ(*got, c.password);
    }
    EXPECT_EQ(echoed.find("loom"), std::string::npos) << "echoed: " << echoed;
  }
}

}  // namespace

}  // namespace yarnloom_board
