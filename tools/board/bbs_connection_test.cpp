/*
 * Checks parse_host_port alone, from a table of texts and expected halves; no connection is
 * opened. Refused texts share the table with accepted ones.
 */
#include "tools/board/bbs_connection.h"

#include <gtest/gtest.h>

namespace yarnloom_board {

namespace {

TEST(BbsConnection, HostAndPort) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    const char* port;
  };
  // Several rows sit on a limit: port 65535 passes while 65536 and 0 do not, and "[]:23" has an
  // empty host only once its brackets are removed.
  const Case cases[] = {
      {"127.0.0.1:5000", "127.0.0.1", "5000"},
      {"bbs.example.org:23", "bbs.example.org", "23"},
      {"[::1]:65535", "::1", "65535"},
      {"::1:5000", nullptr, nullptr},  // an IPv6 address without brackets
      {"localhost", nullptr, nullptr},
      {"localhost:", nullptr, nullptr},
      {":5000", nullptr, nullptr},
      {"localhost:0", nullptr, nullptr},
      {"localhost:65536", nullptr, nullptr},
      {"localhost:50a", nullptr, nullptr},
      {"localhost:-1", nullptr, nullptr},
      {"[]:23", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::optional<HostPort> parsed = parse_host_port(c.text);
    ASSERT_EQ(parsed.has_value(), c.host != nullptr) << c.text;
    // A refused row has no halves to compare.
    if (!parsed) continue;
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->port, c.port);
  }
}

}  // namespace

}  // namespace yarnloom_board
