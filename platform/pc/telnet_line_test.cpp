/*
 * Checks the telnet decoder by feeding it raw wire bytes and comparing the data, answers and break
 * flag that come out. Most cases go through receive(), which opens a fresh line for each, so no
 * parser state passes from one case to the next. Tests of negotiation and sending open their own
 * line to see its output.
 */
#include "platform/pc/telnet_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Decoded {
  std::string data;
  std::string answers;
  bool break_seen = false;
};

// Feeds the pieces one read at a time.
Decoded receive(const std::vector<std::string>& pieces) {
  // The opening negotiation goes to its own string, so `answers` holds just what the pieces
  // provoked.
  std::string negotiation;
  TelnetLine* line = telnet_line_open(negotiation);
  Decoded decoded;
  for (const std::string& piece : pieces) {
    auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
    // The return value covers one piece only, so a break in an earlier piece is remembered here.
    if (telnet_line_receive(line, {bytes, piece.size()}, decoded.data, decoded.answers)) {
      decoded.break_seen = true;
    }
  }
  telnet_line_close(line);
  return decoded;
}

// The explicit size keeps NUL bytes, at which a string made from the bare literal would end.
std::string bytes(const char* text, size_t size) {
  return std::string(text, size);
}

TEST(TelnetLineTest, InputIsCleanedOfCommandsAndLineEnds) {
  struct Case {
    std::vector<std::string> pieces;
    std::string data;
  };
  const Case cases[] = {
      {{"plain"}, "plain"},
      {{bytes("a\r\0b", 4)}, "a\rb"},
      {{"a\r\nb"}, "a\rb"},
      {{"a\r", bytes("\0b", 2)}, "a\rb"},  // CR NUL split between reads
      {{"a\r", "\nb"}, "a\rb"},            // CR LF split
      {{"\r\r\n"}, "\r\r"},                // a lone CR stays
      {{"x\xFF", "\xF1y"}, "xy"},          // IAC at the end of a read
      {{"\xFF\xFF"}, "\xFF"},              // a doubled FF is one data byte
      {{bytes("a\xFF\xFA\x18\x00xterm\xFF\xF0"
              "b",
              13)},
       "ab"},                      // sub-negotiation
      {{"\xFF\xFD\x01ok"}, "ok"},  // DO ECHO: agreed, not data
  };
  for (const Case& c : cases) {
    EXPECT_EQ(receive(c.pieces).data, c.data) << testing::PrintToString(c.pieces);
  }
}

TEST(TelnetLineTest, OpenNegotiatesAndUnknownOptionsAreRefusedOnce) {
  std::string negotiation;
  TelnetLine* line = telnet_line_open(negotiation);
  // FFh is IAC, FBh WILL and FDh DO; the options are 1 (ECHO), 3 (SGA) and 0 (BINARY).
  EXPECT_EQ(negotiation, bytes("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00", 12));
  std::string data;
  std::string answers;
  std::string do_naws = "\xFF\xFD\x1F";
  telnet_line_receive(line, {reinterpret_cast<const std::uint8_t*>(do_naws.data()), 3}, data,
                      answers);
  EXPECT_EQ(answers, "\xFF\xFC\x1F");  // WONT NAWS
  telnet_line_close(line);
}

TEST(TelnetLineTest, BreakIsReportedAndSendingDoublesFF) {
  // F3h after IAC is BREAK. F1h is NOP, which shows that other commands do not set the flag.
  EXPECT_TRUE(receive({"\xFF\xF3"}).break_seen);
  EXPECT_FALSE(receive({"\xFF\xF1"}).break_seen);
  std::string negotiation;
  TelnetLine* line = telnet_line_open(negotiation);
  std::string wire;
  telnet_line_send(line, "a\xFF\r\n", wire);
  // CR LF passes unchanged: the line-end rule applies to received bytes, not to sent ones.
  EXPECT_EQ(wire, "a\xFF\xFF\r\n");
  telnet_line_close(line);
}

TEST(TelnetLineTest, AnUnclosedSubNegotiationDoesNotSwallowTheLineForever) {
  std::string flood(20000, 'x');  // more than libtelnet buffers
  Decoded decoded = receive({"\xFF\xFA\x18", flood, "after"});
  // How much of the flood is lost is left open; the text after it must get through.
  EXPECT_NE(decoded.data.find("after"), std::string::npos);
}

}  // namespace
