#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos_files_test_support.h"
#include "platform/dos/host_files_test_support.h"

namespace {

namespace fs = std::filesystem;

class DosNamesTest : public DosFilesTest {};

TEST_F(DosNamesTest, NamesResolveWithoutRegardToCaseAndBackslashes) {
  fs::create_directory(dir_ / "Pcb");
  write_host_file(dir_ / "Pcb" / "users", "abc");
  for (std::string name : {std::string("C:\\PCB\\USERS"), std::string("c:/pcb/Users"),
                           path("PCB/USERS"), path("Pcb\\users")}) {
    DosResult r = platform_dos_open(name, kDosAccessRead);
    ASSERT_EQ(r.error, kDosOk) << name;
    char buf[4] = {};
    EXPECT_EQ(platform_dos_read(static_cast<int>(r.value), buf, 3).value, 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(platform_dos_close(static_cast<int>(r.value)), kDosOk);
  }
  EXPECT_EQ(platform_dos_host_path("C:\\PCB\\USERS"), path("Pcb/users"));
}

// A directory found once by its name in another case is not looked for again, but one that
// has gone since is never taken: the name then finds what stands there now.
TEST_F(DosNamesTest, ADirectoryFoundByCaseIsFoundAgainEvenAfterItChanged) {
  auto read_users = [&] {
    DosResult r = platform_dos_open("C:\\PCB\\USERS", kDosAccessRead);
    if (r.error != kDosOk) return std::to_string(r.error);
    char buf[8] = {};
    platform_dos_read(static_cast<int>(r.value), buf, 7);
    platform_dos_close(static_cast<int>(r.value));
    return std::string(buf);
  };
  fs::create_directory(dir_ / "Pcb");
  write_host_file(dir_ / "Pcb" / "users", "first");
  EXPECT_EQ(read_users(), "first");
  EXPECT_EQ(read_users(), "first");
  fs::remove_all(dir_ / "Pcb");
  EXPECT_EQ(read_users(), std::to_string(kDosPathNotFound));
  fs::create_directory(dir_ / "pcB");
  write_host_file(dir_ / "pcB" / "users", "second");
  EXPECT_EQ(read_users(), "second");
  fs::remove_all(dir_ / "pcB");
  fs::create_directory(dir_ / "pCb");  // gone and replaced between two opens
  write_host_file(dir_ / "pCb" / "users", "third");
  EXPECT_EQ(read_users(), "third");
}

TEST_F(DosNamesTest, AnExactMatchWinsAndNewFilesKeepTheirSpelling) {
  write_host_file(dir_ / "abc", "lower");
  write_host_file(dir_ / "ABC", "upper");
  int h = open_ok("C:\\ABC", kDosAccessRead);
  char buf[5];
  platform_dos_read(h, buf, 5);
  EXPECT_EQ(std::string(buf, 5), "upper");

  DosResult created = platform_dos_create("C:\\New.Txt");
  ASSERT_EQ(created.error, kDosOk);
  EXPECT_TRUE(fs::exists(dir_ / "New.Txt"));
  // Created again under another spelling: the same file, truncated, not a second one.
  platform_dos_write(static_cast<int>(created.value), "xyz", 3);
  ASSERT_EQ(platform_dos_create("c:\\NEW.TXT").error, kDosOk);
  EXPECT_EQ(read_host_file(dir_ / "New.Txt"), "");
  EXPECT_FALSE(fs::exists(dir_ / "NEW.TXT"));
}

TEST_F(DosNamesTest, ExistsSeesEveryKindOfEntryAndWildcards) {
  fs::create_directory(dir_ / "Sub");
  write_host_file(dir_ / "Story3", "");
  write_host_file(dir_ / ".hidden", "");
  write_host_file(dir_ / "notes.txt", "");
  struct Case {
    const char* name;
    bool exists;
  } cases[] = {
      {"C:\\SUB", true},
      {"C:\\STORY3", true},
      {"C:\\.HIDDEN", true},
      {"C:\\STORY4", false},
      {"C:\\NODIR\\STORY3", false},
      {"C:\\*.TXT", true},
      {"C:\\STORY?", true},
      {"C:\\*.DOC", false},
      {"C:\\STORY3.*", true},
      {"C:\\SUB\\*.*", false},
      {"C:\\*.*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(platform_dos_exists(c.name), c.exists) << c.name;
}

}  // namespace
