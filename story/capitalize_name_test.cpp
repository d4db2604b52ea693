#include "story/capitalize_name.h"

#include <gtest/gtest.h>

namespace yarnloom {

namespace {

TEST(CapitalizeNameTest, WordsBeginUpperCaseAndGoOnLowerCase) {
  const struct {
    const char* held;
    const char* stored;
  } cases[] = {
      {"JOHN O'NEIL-SMITH", "John O'Neil-Smith"},
      {"MARY ANN MCDONALD", "Mary Ann Mcdonald"},
      {"jOHN dOE", "John Doe"},
      {"R2D2 C3PO", "R2D2 C3Po"},  // a digit is no letter: the next letter begins a word
      {"\x8e"
       "BERG",
       "\x8e"
       "Berg"},  // CP437 letters are left as they are
      {"", ""},
  };
  for (const auto& c : cases) {
    Text<25> name(c.held);
    capitalize_name(name);
    EXPECT_EQ(name.str(), c.stored) << c.held;
  }
}

}  // namespace

}  // namespace yarnloom
