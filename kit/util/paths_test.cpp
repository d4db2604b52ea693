/*
 * Checks how DOS paths are split and joined, comparing whole results so that case, separators and
 * the cut at 50 characters all count. Splitting keeps the case of its input; joining makes it
 * upper case.
 */
#include "kit/util/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace lintel {

namespace {

TEST(Paths, NamePart) {
  // "AB" is short enough to pass the absolute test, but has no directory to remove and comes back
  // unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\PCB\\USERS", "USERS"},
      {"C:USERS", "USERS"},
      {"C:", ""},
      {"\\PCB\\USERS", "USERS"},
      {"/srv/pcb/users", "users"},
      {"USERS", "USERS"},
      {"AB", "AB"},
      {"DIR\\FILE.TXT", "DIR\\FILE.TXT"},  // relative: whole
      {"DIR/FILE.TXT", "DIR/FILE.TXT"},    // whole, "/" kept
      {".\\FILE.TXT", ".\\FILE.TXT"},
      {"1\\FILE.TXT", "1\\FILE.TXT"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(path_name_part(in), out) << in;
}

TEST(Paths, DirPart) {
  // A "\" before the name is dropped even after a drive, but a ":" stays.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\PCB\\USERS", "C:\\PCB"}, {"C:\\USERS", "C:"}, {"C:USERS", "C:"},
      {"\\PCB\\", "\\PCB"},          {"USERS", ""},       {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(path_dir_part(in), out) << in;
}

TEST(Paths, JoinAddsOneBackslashAndUpperCases) {
  EXPECT_EQ(path_join("", "X"), "\\X");
  EXPECT_EQ(path_join("C:\\PCB", "users"), "C:\\PCB\\USERS");
  EXPECT_EQ(path_join("C:\\PCB\\", "users"), "C:\\PCB\\USERS");
  EXPECT_EQ(path_join("c:\\pcb", "$door.bat"), "C:\\PCB\\$DOOR.BAT");
  // 45 + 1 + 11 characters make 57; the cut at 50 leaves only "\PCBO" after the directory.
  Text<50> joined = path_join(Text<50>(std::string(45, 'd')), "PCBOARD.SYS");
  EXPECT_EQ(joined, std::string(45, 'D') + "\\PCBO");

  EXPECT_EQ(path_join3("c:\\pcb\\", "story", ".txt"), "C:\\PCB\\STORY.TXT");
  EXPECT_EQ(path_join3("", "0", ".ZIP"), "0.ZIP");
  EXPECT_EQ(path_join3(Text<50>(std::string(30, 'a')), Text<50>(std::string(30, 'b')), "x").size(),
            50u);
}

}  // namespace

}  // namespace lintel
