#include "kit/util/wildcard.h"

#include <gtest/gtest.h>

namespace lintel {

namespace {

TEST(Wildcard, MatchTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "FILE.ZIP", true},
      {"*.*", "", true},
      {"*.*", "noext", true},
      {"A?C", "abc", true},   // the name is upper-cased
      {"a?c", "ABC", false},  // the pattern is not
      {"A?C", "AC", false},   // "?" does not match the end
      {"A?C", "ABCD", false},
      {"*.ZIP", "FILE.ZIP", true},
      {"*.ZIP", "file.zip", true},
      {"*.ZIP", "FILE.ZIPX", false},
      {"*.ZIP", "ZIP", false},
      {"*.", "FILE", true},
      {"*.", "FILE.TXT", false},
      {"*.", "ABCDEFGHI.X", true},  // first "." at position 10
      {"A*", "A", true},
      {"A*", "ABC.DEF", true},
      {"A*", "BA", false},
      {"*", "", true},
      {"A*B", "A", false},  // a "*" with more pattern never matches at the end
      {"A*B", "AB", true},
      {"A*B", "AXXB", true},
      {"A*B", "AXXBC", false},
      {"*B*", "ABC", true},
      {"F*.T?T", "FILE.TXT", true},
      {"F*.T?T", "FILE.TX", false},
      {"FILE.TXT", "FILE.TXT", true},
      {"FILE.TXT", "FILE.TXTS", false},
      {"", "", true},
      {"", "A", false},
      {"????????.???", "ABCDEFGH.XYZ", true},
      {"ABCDEFGHIJKL", "ABCDEFGHIJKLMN", true},  // the name is cut to 12 characters
      {"*A*A*A*A*A*A", "BBBBBBBBBBBB", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

}  // namespace

}  // namespace lintel
