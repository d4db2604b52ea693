/*
 * Drives the DOS file services against real files in a scratch directory that stands in for drive
 * C:. Tests prepare entries with plain host calls, act through the platform_dos functions, then
 * look at the host files again, so both the returned DOS error and the bytes on disk are checked.
 * Settings travel through environment variables that the services read once and keep, so a test
 * that changes one must call platform_dos_files_reset before its next operation. Later tests cover
 * replacing a file's contents, the current directory, and clearing scratch files that ended
 * processes left behind.
 */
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

#include "platform/dos/host_files_test_support.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own drive C: and starts with no disk limit, no fault and locking on, whatever
// the environment held before. The settings and the handles belong to the process, not to this
// object, which is why both ends of a test reset them.
class DosFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, but TearDown still runs, so it must
    // cope with a scratch directory that was never made.
    ASSERT_TRUE(scratch_.make("dos_files_test_"));
    dir_ = scratch_.path();
    ::setenv("LTL_DRIVE_C", dir_.c_str(), 1);
    ::unsetenv("LTL_NO_SHARE");
    ::unsetenv("LTL_DISK_LIMIT");
    ::unsetenv("LTL_FAULT_AT");
    // Must follow the environment changes: dos_take_settings returns early once it has read the
    // settings, so without the reset a test would run with those of the one before.
    platform_dos_files_reset();
  }
  void TearDown() override {
    ::unsetenv("LTL_NO_SHARE");
    ::unsetenv("LTL_DISK_LIMIT");
    ::unsetenv("LTL_FAULT_AT");
    ::unsetenv("LTL_DRIVE_C");
    // Done after the variables are unset, so that nothing read from here on can pick up this
    // test's limit or fault.
    platform_dos_files_reset();
    platform_set_stdout_writer(nullptr);
    scratch_.remove();
  }

  // A failed open is reported but does not stop the test, and the value is returned all the same,
  // so later failures in that test may only follow from this one.
  int open_ok(std::string_view name, std::uint8_t mode) {
    DosResult r = platform_dos_open(name, mode);
    EXPECT_EQ(r.error, kDosOk) << name;
    return static_cast<int>(r.value);
  }
  // Gives a host path, not a C: name. `rel` must not start with a slash, because joining an
  // absolute path would drop dir_ altogether.
  std::string path(std::string_view rel) const { return (dir_ / rel).string(); }

  ScratchDir scratch_;
  fs::path dir_;
};

// The same file is reached by drive names and by absolute host paths, with either slash and with
// the wrong case in the directory as well as in the file name.
TEST_F(DosFilesTest, NamesResolveWithoutRegardToCaseAndBackslashes) {
  fs::create_directory(dir_ / "Pcb");
  write_host_file(dir_ / "Pcb" / "users", "abc");
  for (std::string name : {std::string("C:\\PCB\\USERS"), std::string("c:/pcb/Users"),
                           path("PCB/USERS"), path("Pcb\\users")}) {
    DosResult r = platform_dos_open(name, kDosAccessRead);
    ASSERT_EQ(r.error, kDosOk) << name;
    // One byte more than is read, and zeroed, so that the three bytes end as a C string.
    char buf[4] = {};
    EXPECT_EQ(platform_dos_read(static_cast<int>(r.value), buf, 3).value, 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(platform_dos_close(static_cast<int>(r.value)), kDosOk);
  }
  // The answer carries the spelling found on disk, Pcb/users, not the one asked for.
  EXPECT_EQ(platform_dos_host_path("C:\\PCB\\USERS"), path("Pcb/users"));
}

// Needs a host file system that tells case apart; on one that does not, the second write would
// land in the first file and there would be nothing to choose between.
TEST_F(DosFilesTest, AnExactMatchWinsAndNewFilesKeepTheirSpelling) {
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
  // The first handle is still open here, so creating a file again must work, and cut it to
  // nothing, while another handle holds it.
  ASSERT_EQ(platform_dos_create("c:\\NEW.TXT").error, kDosOk);
  EXPECT_EQ(read_host_file(dir_ / "New.Txt"), "");
  EXPECT_FALSE(fs::exists(dir_ / "NEW.TXT"));
}

// Missing files and missing directories must be told apart, though the host reports ENOENT for
// both and dos_error_from_errno turns that into kDosFileNotFound. The path error for NODIR
// therefore has to come from looking at the directories on the way.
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
  // Access codes 0 to 2 are read, write and both; 3 is none of them and is refused even though the
  // file exists.
  EXPECT_EQ(platform_dos_open("C:\\PLAIN", 3).error, kDosInvalidAccessCode);
  // The handle is checked before the buffer matters, so a null buffer with a count of zero still
  // answers for the bad handle.
  EXPECT_EQ(platform_dos_read(99, nullptr, 0).error, kDosInvalidHandle);
  EXPECT_EQ(platform_dos_close(77), kDosInvalidHandle);
  EXPECT_EQ(platform_dos_delete("C:\\MISSING"), kDosFileNotFound);
  EXPECT_EQ(platform_dos_delete("C:\\SUB"), kDosAccessDenied);
}

// Numbers 0 to 4 are the standard handles, so the first open gives 5. With 5, 6 and 7 taken and 6
// closed, the next open must give 6 again and not 8.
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
  // Opens until the table is full. The handles are not closed one by one, and the last one given
  // must be the highest number the table has, kDosMaxHandles - 1.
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

// Both handles deny nothing to others, so what is refused here comes from each handle's own access
// mode and not from sharing.
TEST_F(DosFilesTest, TheAccessModeIsEnforced) {
  write_host_file(dir_ / "f", "data");
  int reader = open_ok("C:\\F", kDosAccessRead | kDosShareDenyNone);
  int writer = open_ok("C:\\F", kDosAccessWrite | kDosShareDenyNone);
  char buf[4];
  EXPECT_EQ(platform_dos_write(reader, "x", 1).error, kDosAccessDenied);
  EXPECT_EQ(platform_dos_read(writer, buf, 4).error, kDosAccessDenied);
  EXPECT_EQ(platform_dos_write(writer, "DA", 2).value, 2u);
  // The handles share the file but not the position: the writer stands at 2, while the reader,
  // whose refused write moved nothing, reads from 0 and sees the new bytes.
  EXPECT_EQ(platform_dos_read(reader, buf, 4).value, 4u);
  EXPECT_EQ(std::string(buf, 4), "DAta");
}

// The positions run 4, then 4 + 2 = 6, then 10 - 3 = 7. Going back 8 from there would give -1,
// which is refused, as is a seek method of 3.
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
  // A write of no bytes sets the file's length to the current position: at 5, the ten digits
  // become "01234". A caller must therefore not pass an empty buffer expecting nothing to happen.
  EXPECT_EQ(platform_dos_write(h, "", 0).error, kDosOk);
  EXPECT_EQ(read_host_file(dir_ / "f"), "01234");
}

// The host's own rename would silently replace the target, so the refusal needs a check of its
// own. Both files are read back to show that the refused call changed neither.
TEST_F(DosFilesTest, RenameRefusesAnExistingTarget) {
  write_host_file(dir_ / "old", "old");
  write_host_file(dir_ / "taken", "taken");
  EXPECT_EQ(platform_dos_rename("C:\\OLD", "C:\\TAKEN"), kDosAccessDenied);
  EXPECT_EQ(read_host_file(dir_ / "taken"), "taken");
  EXPECT_EQ(read_host_file(dir_ / "old"), "old");
  EXPECT_EQ(platform_dos_rename("C:\\MISSING", "C:\\OTHER"), kDosFileNotFound);
  // The source exists here, so the path error speaks for the target's directory.
  EXPECT_EQ(platform_dos_rename("C:\\OLD", "C:\\NODIR\\X"), kDosPathNotFound);
  EXPECT_EQ(platform_dos_rename("c:\\old", "C:\\old.OLD"), kDosOk);
  EXPECT_EQ(read_host_file(dir_ / "old.OLD"), "old");
  EXPECT_FALSE(fs::exists(dir_ / "old"));
}

// Directories and dot files count as entries, and wildcards match without regard to case. STORY3.*
// finds a name with no extension, and *.* finds names without a dot, but an empty directory has no
// match: its own "." and ".." do not count.
TEST_F(DosFilesTest, ExistsSeesEveryKindOfEntryAndWildcards) {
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

// Two handles of one process stand for two nodes: their locks conflict.
TEST_F(DosFilesTest, LocksConflictBetweenHandlesAndGuardTheirBytes) {
  // The first lock covers bytes 10 to 29. A range from 25 to 34 shares 25 to 29 with it and is
  // refused, one from 29 to 30 shares a single byte and is refused too, and one from 30 to 39 only
  // touches its end.
  write_host_file(dir_ / "rec", std::string(100, 'r'));
  int a = open_ok("C:\\REC", kDosAccessReadWrite | kDosShareDenyNone);
  int b = open_ok("C:\\REC", kDosAccessReadWrite | kDosShareDenyNone);
  ASSERT_EQ(platform_dos_lock(a, 10, 20, false), kDosOk);
  EXPECT_EQ(platform_dos_lock(b, 25, 10, false), kDosLockViolation);
  EXPECT_EQ(platform_dos_lock(a, 29, 2, false), kDosLockViolation);  // overlaps its own
  EXPECT_EQ(platform_dos_lock(b, 30, 10, false), kDosOk);            // next to it: fine

  char buf[8];
  // Eight bytes from 5 reach up to byte 12, so one locked byte in the range is enough to refuse
  // the whole read instead of shortening it.
  platform_dos_seek(b, 5, kDosSeekFromStart);
  EXPECT_EQ(platform_dos_read(b, buf, 8).error, kDosAccessDenied);  // touches byte 10
  platform_dos_seek(b, 12, kDosSeekFromStart);
  EXPECT_EQ(platform_dos_write(b, "x", 1).error, kDosAccessDenied);
  platform_dos_seek(b, 0, kDosSeekFromStart);
  EXPECT_EQ(platform_dos_read(b, buf, 8).value, 8u);  // bytes 0-7 are free
  platform_dos_seek(a, 10, kDosSeekFromStart);
  EXPECT_EQ(platform_dos_write(a, "own", 3).value, 3u);  // the holder itself may

  // The last argument true means unlock. The start and length must be those of the lock: 5 bytes
  // from 10 lie inside the held range but are not that range, so nothing is released.
  EXPECT_EQ(platform_dos_lock(a, 10, 5, true), kDosLockViolation);  // not the locked range
  EXPECT_EQ(platform_dos_lock(a, 10, 20, true), kDosOk);
  platform_dos_seek(b, 12, kDosSeekFromStart);
  // The same write was refused while the range was held; now only the lock of this handle itself,
  // from 30 to 39, is left.
  EXPECT_EQ(platform_dos_write(b, "x", 1).value, 1u);
}

// A lock belongs to the handle that took it. It outlives the closing of another handle on the same
// file, and goes when its own handle is closed, with no unlock call.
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

// With LTL_NO_SHARE set to 1, locking and unlocking both report an unknown function, while reads
// and writes through two handles go on as usual.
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

// Callers have to compare the count with what they asked for, since the error stays kDosOk. The
// limit of 10 takes 10 of the first 16 bytes and none of the next 4.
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
  // The position is 8 and the file ends at 10, so two of the six bytes overwrite old ones and the
  // other four would need room that is gone.
  EXPECT_EQ(platform_dos_write(h, "abcdef", 6).value, 2u);
  EXPECT_EQ(read_host_file(dir_ / "BIG"), "0123WXYZab");
}

// Lives outside the fixture because capture_stdout has no object to keep it in. It grows over
// calls, so a test that uses it clears it first.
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
  // The operations are numbered from 1: write, commit, write. A full disk at the second write lets
  // half of its four bytes through without an error, but a commit has no count to shorten and
  // fails. When the first write fails with eio the position stays at 0, so the second leaves just
  // "wxyz".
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
    // Also starts the count of operations again; otherwise the numbers of one case would run on
    // into the next.
    platform_dos_files_reset();
    int h = static_cast<int>(platform_dos_create(path("F")).value);
    DosResult first = platform_dos_write(h, "abcd", 4);
    EXPECT_EQ(first.error, c.first_write_error);
    // If this write were counted, the commit would be the third operation and the cases set for 2
    // and 3 would strike elsewhere.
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
  // Operations 1 and 2 are writes and 3 is the rename. A kill strikes before its operation, so 2
  // leaves "abcd"; a tear lets half of the write through first, leaving "abcdwx". A rename cannot
  // be torn, so for 3 both settings end the process before it and G keeps its name.
  for (const Case& c : {Case{"2:kill", "abcd"}, Case{"2:tear", "abcdwx"},
                        Case{"3:kill", "abcdwxyz"}, Case{"3:tear", "abcdwxyz"}}) {
    SCOPED_TRACE(c.setting);
    write_host_file(dir_ / "G", "");
    ::setenv("LTL_FAULT_AT", c.setting, 1);
    platform_dos_files_reset();
    // The block runs in a child process, so the kill does not end the test program, and the parent
    // can then read what reached the disk. Should no fault strike, the child exits with 0, which
    // does not count as killed by the signal.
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

TEST_F(DosFilesTest, AFaultStrikesEveryStepOfARewriteInPlaceTheCutIncluded) {
  // A file with a second name is rewritten in place: the write, the cut to the shorter
  // length, then the commit; each is an operation a fault can strike.
  struct Case {
    const char* setting;
    int error;
  };
  const Case cases[] = {{"1:eio", kDosGeneralFailure},
                        {"2:eio", kDosGeneralFailure},
                        {"2:full", kDosGeneralFailure},
                        {"3:eio", kDosGeneralFailure},
                        {"4:eio", kDosOk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // Both names are removed and made again, because a case that fails part of the way may leave
    // the file half rewritten.
    fs::remove(dir_ / "TWICE");
    fs::remove(dir_ / "ALIAS");
    write_host_file(dir_ / "TWICE", "a longer old text");
    // The second name is what forces the rewrite in place. The text goes from 17 bytes to 5, so
    // the cut is needed and counts as operation 2, with the commit as 3; a fault set for 4 finds
    // nothing to strike.
    fs::create_hard_link(dir_ / "TWICE", dir_ / "ALIAS");
    ::setenv("LTL_FAULT_AT", c.setting, 1);
    platform_dos_files_reset();
    EXPECT_EQ(platform_dos_replace_file(path("TWICE"), "short").error, c.error);
  }
}

// Lets a root user test refusals that file permissions would not give. Opening for write is
// refused at once, not at the first write.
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
  // Switched off before the checks. A test that turns this hook on has to turn it off again.
  platform_dos_files_read_only_for_test(false);
  EXPECT_EQ(read_host_file(dir_ / "R"), "read me");
  EXPECT_FALSE(fs::exists(dir_ / "NEW"));
}

TEST_F(DosFilesTest, StandardHandlesNeedNoOpening) {
  written_to_stdout.clear();
  // Without a writer the bytes vanish, yet the full count comes back, so a program printing to the
  // screen sees no failure.
  EXPECT_EQ(platform_dos_write(1, "lost", 4).value, 4u);  // no writer: discarded
  platform_set_stdout_writer(capture_stdout);
  EXPECT_EQ(platform_dos_write(1, "hello", 5).value, 5u);
  // Handle 4 takes its bytes and reports them written, but they do not reach the standard output
  // writer, as the captured text below shows.
  EXPECT_EQ(platform_dos_write(4, "printer", 7).value, 7u);
  // Closing a standard handle succeeds and changes nothing: the next write to it still arrives.
  EXPECT_EQ(platform_dos_close(1), kDosOk);
  EXPECT_EQ(platform_dos_write(1, "!", 1).value, 1u);
  EXPECT_EQ(written_to_stdout, "hello!");
  char c;
  // Standard input gives no bytes, which a reader takes as the end of the file.
  EXPECT_EQ(platform_dos_read(0, &c, 1).value, 0u);
}

TEST_F(DosFilesTest, CreateNewNeverTouchesAnExistingFile) {
  write_host_file(dir_ / "keep", "keep");
  // The host sees KEEP and keep as different names, so an exclusive create alone would succeed;
  // the lookup without regard to case has to come first. The answer is kDosFileExists, not the
  // kDosAccessDenied that dos_error_from_errno gives for EEXIST.
  EXPECT_EQ(platform_dos_create_new("C:\\KEEP").error, kDosFileExists);
  EXPECT_EQ(read_host_file(dir_ / "keep"), "keep");
  EXPECT_EQ(platform_dos_create_new("C:\\FRESH").error, kDosOk);
  EXPECT_TRUE(fs::exists(dir_ / "FRESH"));
}

// ---- replacing a file's contents ----

std::vector<std::string> entries_of(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct stat stat_of(const fs::path& p) {
  struct stat st = {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

// Adds to the drive C: fixture a file to replace. Two ways are tested: through a scratch file
// renamed over the old one, and in place when the directory takes no new entry or the file has a
// second name.
class ReplaceFileTest : public DosFilesTest {
 protected:
  // A board directory holding the file under `found_name`, PCBOARD.SYS as the door names it.
  void make_file(std::string_view found_name, mode_t mode) {
    write_host_file(dir_ / found_name, "old contents");
    // The mode is set by a separate chmod because the process's umask would take bits away from
    // one given at creation.
    ASSERT_EQ(::chmod((dir_ / found_name).c_str(), mode), 0);
  }
  DosResult replace(std::string_view bytes) {
    // The name is in upper case whatever spelling make_file used, so finding the existing file is
    // part of each replacement.
    return platform_dos_replace_file("C:\\PCBOARD.SYS", bytes);
  }
};

TEST_F(ReplaceFileTest, KeepsTheNameModeAndLinkOfTheFileFoundAndLeavesNoScratchFile) {
  struct Case {
    const char* what;
    bool refuse_new_entries;  // the directory cannot take the scratch file: rewritten in place
    std::string_view bytes;
  } cases[] = {
      {"through a scratch file", false, "new"},
      {"through a scratch file, longer", false, "new and longer than before"},
      {"in place, shorter", true, "new"},
      {"in place, longer", true, "new and longer than before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from an empty directory so that the listing taken before the calls holds just this
    // case's entries.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "node1");
    make_file("pcboard.sys", 0600);
    write_host_file(dir_ / "node1" / "PCBOARD.SYS", "old");
    ASSERT_EQ(::chmod((dir_ / "node1" / "PCBOARD.SYS").c_str(), 0640), 0);
    fs::create_directory_symlink("node1", dir_ / "n1");
    fs::create_symlink("node1/PCBOARD.SYS", dir_ / "linked.sys");
    // Compared again at the end: any scratch file left behind, or a second file in another
    // spelling, would show up as an extra name.
    std::vector<std::string> before = entries_of(dir_);
    ino_t inode = stat_of(dir_ / "pcboard.sys").st_ino;
    platform_dos_files_refuse_new_entries_for_test(c.refuse_new_entries);

    DosResult r = replace(c.bytes);
    EXPECT_EQ(r.error, kDosOk);
    EXPECT_EQ(r.value, c.bytes.size());
    EXPECT_EQ(read_host_file(dir_ / "pcboard.sys"), c.bytes);
    EXPECT_EQ(stat_of(dir_ / "pcboard.sys").st_mode & 07777, 0600u);
    // A new inode shows the one-step rename: the old file stayed whole until it was replaced.
    EXPECT_EQ(stat_of(dir_ / "pcboard.sys").st_ino == inode, c.refuse_new_entries);

    // The link must stay a link and its target take the new bytes. Renaming a scratch file over
    // the link itself would turn it into a plain file and leave the target old.
    r = platform_dos_replace_file("C:\\LINKED.SYS", c.bytes);
    EXPECT_EQ(r.error, kDosOk);
    EXPECT_TRUE(S_ISLNK(stat_of(dir_ / "linked.sys").st_mode));
    EXPECT_EQ(read_host_file(dir_ / "node1" / "PCBOARD.SYS"), c.bytes);
    EXPECT_EQ(stat_of(dir_ / "node1" / "PCBOARD.SYS").st_mode & 07777, 0640u);
    // Through a linked directory too.
    EXPECT_EQ(platform_dos_replace_file("C:\\N1\\PCBOARD.SYS", "again").error, kDosOk);
    EXPECT_EQ(read_host_file(dir_ / "node1" / "PCBOARD.SYS"), "again");

    EXPECT_EQ(entries_of(dir_), before);
    EXPECT_EQ(entries_of(dir_ / "node1"), std::vector<std::string>{"PCBOARD.SYS"});
    platform_dos_files_refuse_new_entries_for_test(false);
  }
}

// A scratch file made by root belongs to root, so the old owner and group have to be carried over
// before it takes the file's place.
TEST_F(ReplaceFileTest, KeepsTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  make_file("PCBOARD.SYS", 0644);
  ASSERT_EQ(::chown((dir_ / "PCBOARD.SYS").c_str(), 65534, 65534), 0);
  EXPECT_EQ(replace("new").error, kDosOk);
  struct stat st = stat_of(dir_ / "PCBOARD.SYS");
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(entries_of(dir_), std::vector<std::string>{"PCBOARD.SYS"});
}

// A rename would give PCBOARD.SYS a new inode and leave NODE1.SYS with the old contents, so a link
// count above one has to rule out the scratch file.
TEST_F(ReplaceFileTest, AHardLinkedFileIsRewrittenInPlaceSoEveryNameSeesIt) {
  make_file("PCBOARD.SYS", 0644);
  fs::create_hard_link(dir_ / "PCBOARD.SYS", dir_ / "NODE1.SYS");
  EXPECT_EQ(replace("new").value, 3u);
  EXPECT_EQ(read_host_file(dir_ / "NODE1.SYS"), "new");
  EXPECT_EQ(entries_of(dir_), (std::vector<std::string>{"NODE1.SYS", "PCBOARD.SYS"}));
}

TEST_F(ReplaceFileTest, AReadOnlyDirectoryIsWrittenInPlace) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes every directory; the in-place way is "
                    "tested through the test hook above";
  make_file("PCBOARD.SYS", 0644);
  // The directory takes no new entry but the file in it stays writable. The mode is put back right
  // after the call, since cleaning up needs to remove entries.
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  DosResult r = replace("new");
  ::chmod(dir_.c_str(), 0755);
  EXPECT_EQ(r.error, kDosOk);
  EXPECT_EQ(read_host_file(dir_ / "PCBOARD.SYS"), "new");
  EXPECT_EQ(entries_of(dir_), std::vector<std::string>{"PCBOARD.SYS"});
}

// The host's rename asks for write permission on the directory only, so the scratch file way would
// get past the file's mode of 0444 unless the file itself is checked.
TEST_F(ReplaceFileTest, AFileThatMayNotBeWrittenIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
  make_file("PCBOARD.SYS", 0444);
  EXPECT_EQ(replace("new").error, kDosAccessDenied);
  EXPECT_EQ(read_host_file(dir_ / "PCBOARD.SYS"), "old contents");
}

TEST_F(ReplaceFileTest, AFullDiskLeavesTheOldContentsWholeAndNoScratchFile) {
  struct Case {
    const char* what;
    bool refuse_new_entries;
    std::string_view bytes;
    // With room for 5 bytes, the scratch file takes 5 of 12 and is dropped. In place, 23 bytes
    // over the old 12 need 11 more, so nothing is written at all; 12 over 12 need none and all go
    // in. A count below the size means the old contents still stand.
    std::uint32_t written;  // what the disk took; all of it when the rewrite fits
  } cases[] = {
      {"through a scratch file", false, "new contents", 5},
      {"in place, growing", true, "new and longer contents", 0},
      // Over the old bytes a rewrite in place takes no new space.
      {"in place, not growing", true, "new contents", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    make_file("PCBOARD.SYS", 0644);
    ::setenv("LTL_DISK_LIMIT", "5", 1);
    platform_dos_files_reset();
    platform_dos_files_refuse_new_entries_for_test(c.refuse_new_entries);
    DosResult r = replace(c.bytes);
    EXPECT_EQ(r.error, kDosOk);
    EXPECT_EQ(r.value, c.written);
    EXPECT_EQ(read_host_file(dir_ / "PCBOARD.SYS"),
              c.written == c.bytes.size() ? c.bytes : "old contents");
    EXPECT_EQ(entries_of(dir_), std::vector<std::string>{"PCBOARD.SYS"});
  }
}

TEST_F(ReplaceFileTest, AMissingFileIsMadeAndOtherFailuresGiveTheirErrors) {
  EXPECT_EQ(replace("new").error, kDosOk);
  EXPECT_EQ(read_host_file(dir_ / "PCBOARD.SYS"), "new");
  fs::create_directory(dir_ / "DIR");
  EXPECT_EQ(platform_dos_replace_file("C:\\DIR", "x").error, kDosAccessDenied);
  EXPECT_EQ(platform_dos_replace_file("C:\\NODIR\\PCBOARD.SYS", "x").error, kDosPathNotFound);
  // A link to a missing file in a missing directory cannot be filled in by creating the file, so
  // it counts as a bad path.
  fs::create_symlink("gone/PCBOARD.SYS", dir_ / "DANGLING");
  EXPECT_EQ(platform_dos_replace_file("C:\\DANGLING", "x").error, kDosPathNotFound);
  // A link to itself never resolves; it must end in an error, not in endless following.
  fs::create_symlink("LOOP", dir_ / "LOOP");
  EXPECT_EQ(platform_dos_replace_file("C:\\LOOP", "x").error, kDosPathNotFound);
}

}  // namespace

TEST(DosCurrentDirectoryTest, IsTheHostPathOfTheCurrentDirectoryOrEmptyWhenItIsGone) {
  ScratchDir here;
  ASSERT_TRUE(here.make_current("dos_cwd_test_"));
  // Compared in canonical form because the scratch directory may itself be reached through a
  // symbolic link.
  EXPECT_EQ(fs::path(platform_dos_current_directory()), fs::canonical(here.path()));
  // Reached through the DOS name it gives, like any other directory.
  write_host_file(here.path() / "NOTE", "x");
  EXPECT_TRUE(platform_dos_exists(platform_dos_current_directory() + "\\note"));

  ScratchDir gone;
  ASSERT_TRUE(gone.make_current("dos_cwd_gone_"));
  // Removes the directory while the process still stands in it, so the host can no longer name it
  // and the answer is empty.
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
  // The returned path is kept as the way back and as the start of the names below, which join host
  // slashes and DOS backslashes.
  const std::string base = platform_dos_current_directory();
  EXPECT_EQ(platform_dos_change_directory(base + "\\WORK"), kDosOk);
  EXPECT_EQ(fs::path(platform_dos_current_directory()), fs::canonical(here.path() / "Work"));
  EXPECT_EQ(platform_dos_change_directory(base + "\\FILE"), kDosPathNotFound);
  EXPECT_EQ(platform_dos_change_directory(base + "\\MISSING"), kDosPathNotFound);
  // The two refused changes must leave the process in Work, not halfway to somewhere else.
  EXPECT_EQ(fs::path(platform_dos_current_directory()), fs::canonical(here.path() / "Work"));
  EXPECT_EQ(platform_dos_change_directory(base), kDosOk);
  here.remove();
}

namespace {

// A process id that was just in use and no longer is.
pid_t finished_process() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// A scratch file is named after its target, then a dot, the process id, a dash, digits and ".tmp".
// Only an exact fit whose process has ended may go, since deleting a live one would spoil another
// node's replacement.
TEST_F(DosFilesTest, OnlyScratchFilesOfEndedProcessesAreRemoved) {
  const std::string dead = std::to_string(finished_process());
  // The parent process is a handy id that is running and is not this test.
  const std::string live = std::to_string(::getppid());
  write_host_file(dir_ / "pcboard.sys", "the board's file");
  struct Case {
    std::string entry;
    bool removed;
  } cases[] = {
      {"pcboard.sys." + dead + "-0.tmp", true},
      {"pcboard.sys." + dead + "-17.tmp", true},
      {"pcboard.sys." + live + "-0.tmp", false},                        // another node writing now
      {"pcboard.sys." + std::to_string(::getpid()) + "-0.tmp", false},  // this process's own
      {"pcboard.sys.tmp", false},
      {"pcboard.sys." + dead + ".tmp", false},
      {"pcboard.sys." + dead + "-x.tmp", false},
      {"pcboard.sys." + dead + "-0.tmp.old", false},
      {"users." + dead + "-0.tmp", false},
      {"pcboard.sysx." + dead + "-0.tmp", false},
  };
  for (const Case& c : cases) write_host_file(dir_ / c.entry, "scratch");
  int expected = 0;
  for (const Case& c : cases) expected += c.removed ? 1 : 0;

  // Two of the names fit, so 2 is expected. The request is in upper case while the entries are in
  // lower case, so the target is matched without regard to case.
  EXPECT_EQ(platform_dos_remove_stale_scratch_files("C:\\PCBOARD.SYS"), expected);
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(dir_ / c.entry), !c.removed) << c.entry;
  }
  EXPECT_TRUE(fs::exists(dir_ / "pcboard.sys"));
  EXPECT_EQ(platform_dos_remove_stale_scratch_files("C:\\NODIR\\PCBOARD.SYS"), 0);
}

}  // namespace
