#include "platform/dos/dos_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_files_test_support.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_replace.h"
#include "platform/dos/host_files_test_support.h"

namespace {

namespace fs = std::filesystem;

TEST_F(DosFilesTest, FailuresGiveTheirDosErrors) {
  fs::create_directory(dir_ / "sub");
  write_host_file(dir_ / "plain", "x");
  struct Case {
    const char* name;
    int error;
  } cases[] = {
      {"C:\\MISSING.DAT", kDosFileNotFound},
      {"C:\\NODIR\\FILE.DAT", kDosPathNotFound},
      {"C:\\PLAIN\\FILE.DAT", kDosPathNotFound},  // a file on the way is no directory
      {"C:\\SUB", kDosAccessDenied},              // a directory is not a file
      {"Q:\\FILE.DAT", kDosPathNotFound},         // a drive with no setting
      {"", kDosPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform_dos_open(c.name, kDosAccessRead).error, c.error) << c.name;
  }
  EXPECT_EQ(platform_dos_create("C:\\NODIR\\NEW").error, kDosPathNotFound);
  EXPECT_EQ(platform_dos_create("C:\\SUB").error, kDosAccessDenied);
  EXPECT_EQ(platform_dos_open("C:\\PLAIN", 3).error, kDosInvalidAccessCode);
  EXPECT_EQ(platform_dos_read(99, nullptr, 0).error, kDosInvalidHandle);
  EXPECT_EQ(platform_dos_close(77), kDosInvalidHandle);
  EXPECT_EQ(platform_dos_delete("C:\\MISSING"), kDosFileNotFound);
  EXPECT_EQ(platform_dos_delete("C:\\SUB"), kDosAccessDenied);
}

TEST_F(DosFilesTest, HandlesStartAtFiveAndTheLowestFreeOneIsReused) {
  write_host_file(dir_ / "f", "");
  int a = open_ok("C:\\F", kDosAccessRead);
  int b = open_ok("C:\\F", kDosAccessRead);
  int c = open_ok("C:\\F", kDosAccessRead);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(c, 7);
  platform_dos_close(b);
  EXPECT_EQ(open_ok("C:\\F", kDosAccessRead), 6);

  std::vector<int> more;
  for (;;) {
    DosResult r = platform_dos_open("C:\\F", kDosAccessRead);
    if (!r.ok()) {
      EXPECT_EQ(r.error, kDosTooManyOpenFiles);
      break;
    }
    more.push_back(static_cast<int>(r.value));
  }
  EXPECT_EQ(more.back(), kDosMaxHandles - 1);
}

TEST_F(DosFilesTest, TheAccessModeIsEnforced) {
  write_host_file(dir_ / "f", "data");
  int reader = open_ok("C:\\F", kDosAccessRead | kDosShareDenyNone);
  int writer = open_ok("C:\\F", kDosAccessWrite | kDosShareDenyNone);
  char buf[4];
  EXPECT_EQ(platform_dos_write(reader, "x", 1).error, kDosAccessDenied);
  EXPECT_EQ(platform_dos_read(writer, buf, 4).error, kDosAccessDenied);
  EXPECT_EQ(platform_dos_write(writer, "DA", 2).value, 2u);
  EXPECT_EQ(platform_dos_read(reader, buf, 4).value, 4u);
  EXPECT_EQ(std::string(buf, 4), "DAta");
}

TEST_F(DosFilesTest, SeekMethodsAndAZeroByteWriteCutsTheFile) {
  write_host_file(dir_ / "f", "0123456789");
  int h = open_ok("C:\\F", kDosAccessReadWrite);
  EXPECT_EQ(platform_dos_seek(h, 4, kDosSeekFromStart).value, 4u);
  EXPECT_EQ(platform_dos_seek(h, 2, kDosSeekFromCurrent).value, 6u);
  EXPECT_EQ(platform_dos_seek(h, -3, kDosSeekFromEnd).value, 7u);
  EXPECT_EQ(platform_dos_seek(h, -8, kDosSeekFromCurrent).error, kDosInvalidFunction);
  EXPECT_EQ(platform_dos_seek(h, 0, 3).error, kDosInvalidFunction);
  char c;
  platform_dos_read(h, &c, 1);
  EXPECT_EQ(c, '7');  // the failed seeks left the position alone
  platform_dos_seek(h, 5, kDosSeekFromStart);
  EXPECT_EQ(platform_dos_write(h, "", 0).error, kDosOk);
  EXPECT_EQ(read_host_file(dir_ / "f"), "01234");
}

TEST_F(DosFilesTest, RenameRefusesAnExistingTarget) {
  write_host_file(dir_ / "old", "old");
  write_host_file(dir_ / "taken", "taken");
  EXPECT_EQ(platform_dos_rename("C:\\OLD", "C:\\TAKEN"), kDosAccessDenied);
  EXPECT_EQ(read_host_file(dir_ / "taken"), "taken");
  EXPECT_EQ(read_host_file(dir_ / "old"), "old");
  EXPECT_EQ(platform_dos_rename("C:\\MISSING", "C:\\OTHER"), kDosFileNotFound);
  EXPECT_EQ(platform_dos_rename("C:\\OLD", "C:\\NODIR\\X"), kDosPathNotFound);
  EXPECT_EQ(platform_dos_rename("c:\\old", "C:\\old.OLD"), kDosOk);
  EXPECT_EQ(read_host_file(dir_ / "old.OLD"), "old");
  EXPECT_FALSE(fs::exists(dir_ / "old"));
}

// Two handles of one process stand for two nodes: their locks conflict.
TEST_F(DosFilesTest, LocksConflictBetweenHandlesAndGuardTheirBytes) {
  write_host_file(dir_ / "rec", std::string(100, 'r'));
  int a = open_ok("C:\\REC", kDosAccessReadWrite | kDosShareDenyNone);
  int b = open_ok("C:\\REC", kDosAccessReadWrite | kDosShareDenyNone);
  ASSERT_EQ(platform_dos_lock(a, 10, 20, false), kDosOk);
  EXPECT_EQ(platform_dos_lock(b, 25, 10, false), kDosLockViolation);
  EXPECT_EQ(platform_dos_lock(a, 29, 2, false), kDosLockViolation);  // overlaps its own
  EXPECT_EQ(platform_dos_lock(b, 30, 10, false), kDosOk);            // next to it: fine

  char buf[8];
  platform_dos_seek(b, 5, kDosSeekFromStart);
  EXPECT_EQ(platform_dos_read(b, buf, 8).error, kDosAccessDenied);  // touches byte 10
  platform_dos_seek(b, 12, kDosSeekFromStart);
  EXPECT_EQ(platform_dos_write(b, "x", 1).error, kDosAccessDenied);
  platform_dos_seek(b, 0, kDosSeekFromStart);
  EXPECT_EQ(platform_dos_read(b, buf, 8).value, 8u);  // bytes 0-7 are free
  platform_dos_seek(a, 10, kDosSeekFromStart);
  EXPECT_EQ(platform_dos_write(a, "own", 3).value, 3u);  // the holder itself may

  EXPECT_EQ(platform_dos_lock(a, 10, 5, true), kDosLockViolation);  // not the locked range
  EXPECT_EQ(platform_dos_lock(a, 10, 20, true), kDosOk);
  platform_dos_seek(b, 12, kDosSeekFromStart);
  EXPECT_EQ(platform_dos_write(b, "x", 1).value, 1u);
}

TEST_F(DosFilesTest, LocksSurviveOtherClosesAndEndWithTheirHandle) {
  write_host_file(dir_ / "rec", std::string(100, 'r'));
  int reader = open_ok("C:\\REC", kDosAccessRead | kDosShareDenyNone);
  int other = open_ok("C:\\REC", kDosAccessReadWrite | kDosShareDenyNone);
  ASSERT_EQ(platform_dos_lock(reader, 0, 50, false), kDosOk);  // a read-only handle locks too
  int third = open_ok("C:\\REC", kDosAccessRead);
  platform_dos_close(third);  // a classic fcntl lock would be gone now
  EXPECT_EQ(platform_dos_lock(other, 0, 1, false), kDosLockViolation);
  platform_dos_close(reader);
  EXPECT_EQ(platform_dos_lock(other, 0, 1, false), kDosOk);
}

TEST_F(DosFilesTest, WithoutShareLocksAnswerInvalidFunction) {
  write_host_file(dir_ / "rec", std::string(10, 'r'));
  ::setenv("LTL_NO_SHARE", "1", 1);
  platform_dos_files_reset();
  int a = open_ok("C:\\REC", kDosAccessReadWrite);
  int b = open_ok("C:\\REC", kDosAccessReadWrite);
  EXPECT_EQ(platform_dos_lock(a, 0, 10, false), kDosInvalidFunction);
  EXPECT_EQ(platform_dos_lock(a, 0, 10, true), kDosInvalidFunction);
  char buf[10];
  EXPECT_EQ(platform_dos_read(b, buf, 10).value, 10u);
  EXPECT_EQ(platform_dos_write(a, "w", 1).value, 1u);
}

TEST_F(DosFilesTest, AFullDiskGivesAShortCountAndNoError) {
  ::setenv("LTL_DISK_LIMIT", "10", 1);
  platform_dos_files_reset();
  int h = static_cast<int>(platform_dos_create("C:\\BIG").value);
  DosResult first = platform_dos_write(h, "0123456789abcdef", 16);
  EXPECT_EQ(first.error, kDosOk);
  EXPECT_EQ(first.value, 10u);
  DosResult second = platform_dos_write(h, "more", 4);
  EXPECT_EQ(second.error, kDosOk);
  EXPECT_EQ(second.value, 0u);
  EXPECT_EQ(read_host_file(dir_ / "BIG"), "0123456789");
  // Writing over the file's own bytes takes no new room; only what grows it is cut.
  platform_dos_seek(h, 4, 0);
  EXPECT_EQ(platform_dos_write(h, "WXYZ", 4).value, 4u);
  EXPECT_EQ(platform_dos_write(h, "abcdef", 6).value, 2u);
  EXPECT_EQ(read_host_file(dir_ / "BIG"), "0123WXYZab");
}

std::string written_to_stdout;
void capture_stdout(std::string_view bytes) {
  written_to_stdout += bytes;
}

// The file "F" after three counted operations (a write, a commit, a write) with the fault
// set, and what each returned; a write to the standard output between them does not count.
TEST_F(DosFilesTest, AFaultStrikesTheNthWriteCommitOrRenameOnly) {
  struct Case {
    const char* setting;
    int first_write_error, commit_error, second_write_error;
    std::uint32_t second_written;
    const char* left;
  };
  const Case cases[] = {
      {"", kDosOk, kDosOk, kDosOk, 4, "abcdwxyz"},
      {"3:full", kDosOk, kDosOk, kDosOk, 2, "abcdwx"},
      {"3:eio", kDosOk, kDosOk, kDosGeneralFailure, 0, "abcd"},
      {"2:full", kDosOk, kDosGeneralFailure, kDosOk, 4, "abcdwxyz"},
      {"1:eio", kDosGeneralFailure, kDosOk, kDosOk, 4, "wxyz"},
      {"4:kill", kDosOk, kDosOk, kDosOk, 4, "abcdwxyz"},  // beyond the last: nothing
      {"3:nonsense", kDosOk, kDosOk, kDosOk, 4, "abcdwxyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ::setenv("LTL_FAULT_AT", c.setting, 1);
    platform_dos_files_reset();
    int h = static_cast<int>(platform_dos_create(path("F")).value);
    DosResult first = platform_dos_write(h, "abcd", 4);
    EXPECT_EQ(first.error, c.first_write_error);
    platform_dos_write(kDosStandardOutput, "screen", 6);
    EXPECT_EQ(platform_dos_commit(h), c.commit_error);
    DosResult second = platform_dos_write(h, "wxyz", 4);
    EXPECT_EQ(second.error, c.second_write_error);
    EXPECT_EQ(second.value, c.second_written);
    platform_dos_close(h);
    EXPECT_EQ(read_host_file(dir_ / "F"), c.left);
  }
}

TEST_F(DosFilesTest, AKillFaultEndsTheProcessBeforeOrHalfWayThroughTheOperation) {
  struct Case {
    const char* setting;
    const char* left;
  };
  for (const Case& c : {Case{"2:kill", "abcd"}, Case{"2:tear", "abcdwx"},
                        Case{"3:kill", "abcdwxyz"}, Case{"3:tear", "abcdwxyz"}}) {
    SCOPED_TRACE(c.setting);
    write_host_file(dir_ / "G", "");
    ::setenv("LTL_FAULT_AT", c.setting, 1);
    platform_dos_files_reset();
    EXPECT_EXIT(
        {
          int h = static_cast<int>(platform_dos_open(path("G"), kDosAccessReadWrite).value);
          platform_dos_write(h, "abcd", 4);
          platform_dos_write(h, "wxyz", 4);
          platform_dos_rename(path("G"), path("H"));
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(read_host_file(dir_ / "G"), c.left);
  }
}

TEST_F(DosFilesTest, TheReadOnlyHookRefusesEveryChangeAndStillReads) {
  write_host_file(dir_ / "R", "read me");
  platform_dos_files_read_only_for_test(true);
  EXPECT_EQ(platform_dos_open(path("R"), kDosAccessReadWrite).error, kDosAccessDenied);
  EXPECT_EQ(platform_dos_open(path("R"), kDosAccessWrite).error, kDosAccessDenied);
  EXPECT_EQ(platform_dos_create(path("NEW")).error, kDosAccessDenied);
  EXPECT_EQ(platform_dos_create_new(path("NEW")).error, kDosAccessDenied);
  EXPECT_EQ(platform_dos_delete(path("R")), kDosAccessDenied);
  EXPECT_EQ(platform_dos_rename(path("R"), path("S")), kDosAccessDenied);
  EXPECT_EQ(platform_dos_replace_file(path("R"), "other").error, kDosAccessDenied);
  DosResult reading = platform_dos_open(path("R"), kDosAccessRead);
  ASSERT_EQ(reading.error, kDosOk);
  char buf[8] = {};
  EXPECT_EQ(platform_dos_read(static_cast<int>(reading.value), buf, 7).value, 7u);
  EXPECT_EQ(platform_dos_write(static_cast<int>(reading.value), "x", 1).error, kDosAccessDenied);
  platform_dos_close(static_cast<int>(reading.value));
  platform_dos_files_read_only_for_test(false);
  EXPECT_EQ(read_host_file(dir_ / "R"), "read me");
  EXPECT_FALSE(fs::exists(dir_ / "NEW"));
}

TEST_F(DosFilesTest, StandardHandlesNeedNoOpening) {
  written_to_stdout.clear();
  EXPECT_EQ(platform_dos_write(1, "lost", 4).value, 4u);  // no writer: discarded
  platform_set_stdout_writer(capture_stdout);
  EXPECT_EQ(platform_dos_write(1, "hello", 5).value, 5u);
  EXPECT_EQ(platform_dos_write(4, "printer", 7).value, 7u);
  EXPECT_EQ(platform_dos_close(1), kDosOk);
  EXPECT_EQ(platform_dos_write(1, "!", 1).value, 1u);
  EXPECT_EQ(written_to_stdout, "hello!");
  char c;
  EXPECT_EQ(platform_dos_read(0, &c, 1).value, 0u);
}

TEST_F(DosFilesTest, CreateNewNeverTouchesAnExistingFile) {
  write_host_file(dir_ / "keep", "keep");
  EXPECT_EQ(platform_dos_create_new("C:\\KEEP").error, kDosFileExists);
  EXPECT_EQ(read_host_file(dir_ / "keep"), "keep");
  EXPECT_EQ(platform_dos_create_new("C:\\FRESH").error, kDosOk);
  EXPECT_TRUE(fs::exists(dir_ / "FRESH"));
}

// ---- replacing a file's contents ----

}  // namespace

TEST(DosCurrentDirectoryTest, IsTheHostPathOfTheCurrentDirectoryOrEmptyWhenItIsGone) {
  ScratchDir here;
  ASSERT_TRUE(here.make_current("dos_cwd_test_"));
  EXPECT_EQ(fs::path(platform_dos_current_directory()), fs::canonical(here.path()));
  // Reached through the DOS name it gives, like any other directory.
  write_host_file(here.path() / "NOTE", "x");
  EXPECT_TRUE(platform_dos_exists(platform_dos_current_directory() + "\\note"));

  ScratchDir gone;
  ASSERT_TRUE(gone.make_current("dos_cwd_gone_"));
  fs::remove(gone.path());
  EXPECT_EQ(platform_dos_current_directory(), "");
  gone.remove();
  here.remove();
}

TEST(DosChangeDirectoryTest, FindsTheDirectoryCaseInsensitivelyAndRefusesFilesAndMissingOnes) {
  ScratchDir here;
  ASSERT_TRUE(here.make_current("dos_chdir_test_"));
  fs::create_directory(here.path() / "Work");
  write_host_file(here.path() / "FILE", "x");
  const std::string base = platform_dos_current_directory();
  EXPECT_EQ(platform_dos_change_directory(base + "\\WORK"), kDosOk);
  EXPECT_EQ(fs::path(platform_dos_current_directory()), fs::canonical(here.path() / "Work"));
  EXPECT_EQ(platform_dos_change_directory(base + "\\FILE"), kDosPathNotFound);
  EXPECT_EQ(platform_dos_change_directory(base + "\\MISSING"), kDosPathNotFound);
  EXPECT_EQ(fs::path(platform_dos_current_directory()), fs::canonical(here.path() / "Work"));
  EXPECT_EQ(platform_dos_change_directory(base), kDosOk);
  here.remove();
}
