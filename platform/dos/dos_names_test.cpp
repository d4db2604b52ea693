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

std::string read_five(const std::string& name) {
  DosResult r = platform_dos_open(name, kDosAccessRead);
  if (r.error != kDosOk) return std::to_string(r.error);
  char buf[6] = {};
  platform_dos_read(static_cast<int>(r.value), buf, 5);
  platform_dos_close(static_cast<int>(r.value));
  return std::string(buf);
}

std::string capitals(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// Beside a directory that differs from it only in case (the smaller name would win a
// search), the one the program was handed is what its name leads to in any case; once it has
// gone, the name finds what stands there now.
TEST_F(DosNamesTest, AGivenDirectoryIsTakenForItsNameInAnyCase) {
  fs::create_directories(dir_ / "pcb" / "Main");
  fs::create_directory(dir_ / "PCb");
  write_host_file(dir_ / "pcb" / "users", "given");
  write_host_file(dir_ / "pcb" / "Main" / "msgs", "inner");
  write_host_file(dir_ / "PCb" / "users", "other");
  EXPECT_EQ(read_five("C:\\PCB\\USERS"), "other");
  platform_dos_remember_directory("C:\\pcb\\");
  platform_dos_remember_directory(path("pcb"));
  for (const std::string& name :
       {std::string("C:\\PCB\\USERS"), std::string("c:/Pcb/users"), capitals(path("pcb/users"))}) {
    EXPECT_EQ(read_five(name), "given") << name;
  }
  EXPECT_EQ(read_five("C:\\PCB\\MAIN\\MSGS"), "inner");
  EXPECT_EQ(platform_dos_host_path("C:\\PCB\\NEW"), path("pcb/NEW"));
  EXPECT_EQ(platform_dos_host_path("C:\\PCB\\"), path("pcb"));
  EXPECT_EQ(read_five("C:\\PCBX\\USERS"), std::to_string(kDosPathNotFound));
  fs::remove_all(dir_ / "pcb");
  EXPECT_EQ(read_five("C:\\PCB\\USERS"), "other");
  EXPECT_EQ(read_five(capitals(path("pcb/users"))), "other");
}

// A change of directory forgets a directory handed over by a name relative to the current
// one, which now names another, but keeps one named from the root.
TEST_F(DosNamesTest, AChangeOfDirectoryForgetsOnlyTheGivenDirectoriesNamedFromTheCurrentOne) {
  for (const char* place : {"one", "two"}) {
    fs::create_directories(dir_ / place / "pcb");
    fs::create_directory(dir_ / place / "PCb");
    write_host_file(dir_ / place / "pcb" / "users", std::string(place) + "-pc");
    write_host_file(dir_ / place / "PCb" / "users", std::string(place) + "-PC");
  }
  struct BackToStart {
    fs::path start = fs::current_path();
    ~BackToStart() { fs::current_path(start); }
  } back;
  ASSERT_EQ(platform_dos_change_directory(path("one")), kDosOk);
  platform_dos_remember_directory("pcb");
  platform_dos_remember_directory(path("one/pcb"));
  EXPECT_EQ(read_five("PCB\\USERS"), "one-p");
  ASSERT_EQ(platform_dos_change_directory(path("two")), kDosOk);
  EXPECT_EQ(read_five("PCB\\USERS"), "two-P");
  EXPECT_EQ(read_five(capitals(path("one/pcb/users"))), "one-p");
  platform_dos_files_reset();
  EXPECT_EQ(read_five(capitals(path("one/pcb/users"))), "one-P");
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
