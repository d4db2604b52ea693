/*
 * Checks how lines of a text file become clean text, flags, numbers and comma-separated fields.
 * The first tests call the pure conversions on literals, with no file open. The later ones write
 * TEXT.DAT in a scratch directory, open it and read it front to back. Reads move through the one
 * open file, so the order of the expectations within a test matters.
 */
#include "kit/board/pcboard_readbas.h"

#include <gtest/gtest.h>

namespace lintel {

namespace {

// kCtrlZ is a single char with no NUL after it, so the length 1 is given explicitly.
const Text<255> kCtrlZText(std::string_view(&kCtrlZ, 1));

TEST(CleanLineTest, StripsLeadingAndCutsAtTheComment) {
  struct Case {
    const char* raw;
    char comment;
    const char* expected;
  } cases[] = {
      {"  C:\\PCB\\USERS", '#', "C:\\PCB\\USERS"},
      {"\t\x01value", '#', "value"},
      {"value  # note", '#', "value"},
      {"value  ; note", '#', "value  ; note"},  // trailing blanks stay without a comment
      {"value  ; note", ';', "value"},
      {"# all comment", '#', ""},
      {"", '#', ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_line(c.raw, c.comment), c.expected) << c.raw;
  }
  // Ctrl-Z is code 26, so the removal of leading codes 0-32 would empty this text if it were not
  // exempt.
  EXPECT_EQ(clean_line(kCtrlZText, '#'), kCtrlZText);
}

TEST(FlagOfLineTest, FirstCharacterMinusOrY) {
  struct Case {
    const char* raw;
    bool expected;
  } cases[] = {
      {"-1", true}, {"Y", true},  {"Yes", true}, {" -1", false}, {" 0", false},
      {"0", false}, {"N", false}, {"", false},   {"y", false},
  };
  for (const Case& c : cases) EXPECT_EQ(flag_of_line(c.raw), c.expected) << '"' << c.raw << '"';
  EXPECT_FALSE(flag_of_line(kCtrlZText));
}

// The cut to nine characters comes before the conversion: 123456789 - 1883 * 65536 = 52501, which
// as a signed 16-bit number is 52501 - 65536 = -13035. A leading blank is accepted, a trailing one
// makes the whole text 0.
TEST(NumberOfLineTest, DecimalAfterLeadingBlanksOnly) {
  struct Case {
    const char* raw;
    std::int16_t expected;
  } cases[] = {
      {"5", 5},
      {" 5", 5},
      {"5 ", 0},
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"-12", -12},
      {"+7", 7},
      {"- 3", 0},
      {"65535", -1},
      {"32768", -32768},
      {"000000042", 42},
      {"1234567890", -13035},  // cut to 9 characters: 123456789, low 16 bits
      {"12x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(number_of_line(c.raw), c.expected) << '"' << c.raw << '"';
  EXPECT_EQ(number_of_line(kCtrlZText), 0);
}

}  // namespace

}  // namespace lintel

#include "kit/board/pcboard_test_dir.h"

namespace lintel {

namespace {

class ReadbasFileTest : public PcboardFileTest {
 protected:
  void open(std::string_view bytes) {
    write_file("TEXT.DAT", bytes);
    ASSERT_TRUE(openfile(Text<65>(path("TEXT.DAT"))));
  }
  // The file is closed before the base class removes the scratch directory. closefile also runs
  // after a test that opened nothing.
  void TearDown() override {
    closefile();
    PcboardFileTest::TearDown();
  }
};

TEST_F(ReadbasFileTest, RawLinesThenCtrlZForever) {
  open("first\r\n\r\n  third  \r\nlast");
  EXPECT_EQ(read_raw_line(255), "first");
  EXPECT_EQ(read_raw_line(255), "");
  // The rest of a line longer than n is dropped: the next read gives "last", not the remainder of
  // "  third  ".
  EXPECT_EQ(read_raw_line(4), "  th");
  EXPECT_FALSE(readbas_end_of_file());
  EXPECT_EQ(read_raw_line(255), "last");
  EXPECT_TRUE(readbas_end_of_file());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read_raw_line(255), kCtrlZText);
  EXPECT_FALSE(read_flag());
  EXPECT_EQ(read_number(), 0);
  EXPECT_EQ(read_line(255), kCtrlZText);
}

TEST_F(ReadbasFileTest, EndOfFileMarkEndsTheData) {
  open("one\r\n\x1Atwo\r\n");
  EXPECT_EQ(read_raw_line(255), "one");
  EXPECT_EQ(read_raw_line(255), kCtrlZText);
  EXPECT_EQ(read_raw_line(255), kCtrlZText);
}

TEST_F(ReadbasFileTest, TypedReadersAndSkippedLines) {
  open(
      "-1\r\n 5\r\n5 \r\nYes\r\n  C:\\PCB\\USERS   # the user file\r\nskipped 1\r\nskipped 2\r\n"
      "after\r\n");
  EXPECT_TRUE(read_flag());
  EXPECT_EQ(read_number(), 5);
  EXPECT_EQ(read_number(), 0);
  EXPECT_TRUE(read_flag());
  EXPECT_EQ(read_line(255), "C:\\PCB\\USERS");
  // A count of 0 must consume nothing, or "after" would not be the line read below.
  skip_lines(0);
  skip_lines(2);
  HeapText after = nullptr;
  read_heap_line(after);
  EXPECT_EQ(heap_text_view(after), "after");
  freestr(after);
}

TEST_F(ReadbasFileTest, CommaSeparatedFields) {
  open(
      "# file security\r\n"
      "  C:\\DL\\ , *.TXT ,10,FREE\r\n"
      "ABCDEFGHIJKLM,\r\n"
      "   ; not a comment here\r\n"
      "c:\\pcb\\files\\,LAST");
  EXPECT_EQ(read_field(65), "C:\\DL\\ ");
  EXPECT_EQ(read_field(65), "*.TXT ");
  EXPECT_EQ(read_number_field(), 10);
  EXPECT_EQ(read_field(65), "FREE");
  // Thirteen characters into ten: the first nine, ABCDEFGHI, then the last one, M.
  EXPECT_EQ(read_field(10), "ABCDEFGHIM");
  EXPECT_EQ(read_field(65), "");  // what follows that comma up to the line end
  EXPECT_EQ(read_field(65), "; not a comment here");
  EXPECT_EQ(read_path_field(), "C:\\PCB\\FILES");
  EXPECT_EQ(read_field(65), "LAST");
  EXPECT_EQ(read_field(65), kCtrlZText);
}

// The line feed that ends FREE is consumed with it, so the next field is C:\UP, with no empty
// field between the lines.
TEST_F(ReadbasFileTest, FieldsOfAListWithBareLineFeeds) {
  open("C:\\DL,*.TXT,10,FREE\nC:\\UP,*.ZIP,20,SECRET\n");
  const char* expected[] = {"C:\\DL", "*.TXT", "10", "FREE", "C:\\UP", "*.ZIP", "20", "SECRET"};
  for (const char* field : expected) EXPECT_EQ(read_field(65), field);
  EXPECT_EQ(read_field(65), kCtrlZText);
}

TEST_F(ReadbasFileTest, MissingOrEmptyNameDoesNotOpen) {
  EXPECT_FALSE(openfile(Text<65>(path("NOSUCH.DAT"))));
  EXPECT_FALSE(openfile(""));
  // With no file open the readers answer as they do at the end of a file.
  EXPECT_EQ(read_raw_line(255), kCtrlZText);
  EXPECT_EQ(read_field(10), kCtrlZText);
}

}  // namespace

}  // namespace lintel
