/*
 * Runs whole-file replacement and scratch-file clearing against real host files, with `C:\` names
 * leading into the fixture's `dir_`. Tests build files, modes and links directly on the host, call
 * by DOS name, then check bytes, mode, inode and the exact list of entries, so a leftover scratch
 * file shows as an extra name. The in-place way is reached by the refusal hook, an unwritable
 * directory or a second hard link. Disk limits and faults go into the environment before
 * platform_dos_files_reset, and the refusal hook is set after it.
 */
#include "platform/dos/dos_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_files_test_support.h"
#include "platform/dos/host_files_test_support.h"

namespace {

namespace fs = std::filesystem;

// Sorted because directory_iterator gives no fixed order, which lets tests compare whole lists.
// Subdirectories are listed by name but not entered.
std::vector<std::string> entries_of(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Uses lstat, so a symbolic link reports itself and not its target. On failure the check is
// recorded and a zeroed struct comes back.
struct stat stat_of(const fs::path& p) {
  struct stat st = {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

class ReplaceFileTest : public DosFilesTest {
 protected:
  // A board directory holding the file under `found_name`, PCBOARD.SYS as the door names it.
  void make_file(std::string_view found_name, mode_t mode) {
    write_host_file(dir_ / found_name, "old contents");
    // Set by chmod because a mode given at creation would be narrowed by the umask.
    ASSERT_EQ(::chmod((dir_ / found_name).c_str(), mode), 0);
  }
  // Asks in capitals whatever case the file has on the host, so a file made as pcboard.sys also
  // tests that the found name is kept.
  DosResult replace(std::string_view bytes) {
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
    // Each case starts from an empty tree, since the previous one has replaced the files and may
    // have changed their inodes.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "node1");
    make_file("pcboard.sys", 0600);
    write_host_file(dir_ / "node1" / "PCBOARD.SYS", "old");
    // Differs from the 0600 above, so a mode taken from the wrong file would show.
    ASSERT_EQ(::chmod((dir_ / "node1" / "PCBOARD.SYS").c_str(), 0640), 0);
    fs::create_directory_symlink("node1", dir_ / "n1");
    // The target is relative, so it must be joined to the link's own directory: linked.sys in dir_
    // leads to node1/PCBOARD.SYS in dir_, not to a path under the current directory.
    fs::create_symlink("node1/PCBOARD.SYS", dir_ / "linked.sys");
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

    // The scratch file has to appear beside the link's target. A rename over the link itself would
    // leave a plain file here and the old bytes in node1.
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

TEST_F(ReplaceFileTest, KeepsTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  make_file("PCBOARD.SYS", 0644);
  // A scratch file made by root starts with root as its owner, so the ids match afterwards only if
  // the replace hands them over.
  ASSERT_EQ(::chown((dir_ / "PCBOARD.SYS").c_str(), 65534, 65534), 0);
  EXPECT_EQ(replace("new").error, kDosOk);
  struct stat st = stat_of(dir_ / "PCBOARD.SYS");
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(entries_of(dir_), std::vector<std::string>{"PCBOARD.SYS"});
}

// The link count of 2 selects the in-place way. A rename would give PCBOARD.SYS a new inode and
// leave NODE1.SYS with the old bytes.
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
  // No entry can be added now, but the file itself stays writable, so the failed scratch creation
  // falls back to the in-place way.
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  // Kept and checked only after the directory is writable again, so its entries can be removed
  // whatever the checks find.
  DosResult r = replace("new");
  ::chmod(dir_.c_str(), 0755);
  EXPECT_EQ(r.error, kDosOk);
  EXPECT_EQ(read_host_file(dir_ / "PCBOARD.SYS"), "new");
  EXPECT_EQ(entries_of(dir_), std::vector<std::string>{"PCBOARD.SYS"});
}

TEST_F(ReplaceFileTest, AFileThatMayNotBeWrittenIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
  // The directory still allows a rename, so only the explicit write check on the file stands
  // between it and replacement.
  make_file("PCBOARD.SYS", 0444);
  EXPECT_EQ(replace("new").error, kDosAccessDenied);
  EXPECT_EQ(read_host_file(dir_ / "PCBOARD.SYS"), "old contents");
}

// The limit is 5 bytes and the old contents are 12. The scratch way writes 5 of its 12 bytes and
// gives up; growing in place needs 23 - 12 = 11 more bytes and is refused before any write; 12
// bytes over 12 need no space and all go in.
TEST_F(ReplaceFileTest, AFullDiskLeavesTheOldContentsWholeAndNoScratchFile) {
  struct Case {
    const char* what;
    bool refuse_new_entries;
    std::string_view bytes;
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
    // The first case uses up the simulated space, so the limit is set and the state reset for each
    // case.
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
  // The link's directory is missing, so the scratch file cannot be created beside the target, and
  // that ENOENT becomes path not found.
  fs::create_symlink("gone/PCBOARD.SYS", dir_ / "DANGLING");
  EXPECT_EQ(platform_dos_replace_file("C:\\DANGLING", "x").error, kDosPathNotFound);
  // follow_links gives up on a link to itself after kMaxLinkDepth steps, which the replace also
  // reports as path not found.
  fs::create_symlink("LOOP", dir_ / "LOOP");
  EXPECT_EQ(platform_dos_replace_file("C:\\LOOP", "x").error, kDosPathNotFound);
}

class StaleScratchFilesTest : public DosFilesTest {};

// A process id that was just in use and no longer is.
pid_t finished_process() {
  pid_t pid = ::fork();
  // _exit skips the exit handlers and the buffered output copied from the parent.
  if (pid == 0) ::_exit(0);
  // The wait matters: an ended child that is not yet reaped still counts as existing for kill(pid,
  // 0).
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST_F(StaleScratchFilesTest, OnlyThoseOfEndedProcessesAreRemoved) {
  const std::string dead = std::to_string(finished_process());
  // The parent keeps running during the test, so it stands for another live node.
  const std::string live = std::to_string(::getppid());
  write_host_file(dir_ / "pcboard.sys", "the board's file");
  // The rows kept for their form each break one part of the pattern: too short, no dash, a serial
  // that is not digits, a wrong ending, another base, or a letter where the dot after the base
  // belongs.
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
  // Counted from the table, so a new row needs no other change.
  int expected = 0;
  for (const Case& c : cases) expected += c.removed ? 1 : 0;

  EXPECT_EQ(platform_dos_remove_stale_scratch_files("C:\\PCBOARD.SYS"), expected);
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(dir_ / c.entry), !c.removed) << c.entry;
  }
  EXPECT_TRUE(fs::exists(dir_ / "pcboard.sys"));
  EXPECT_EQ(platform_dos_remove_stale_scratch_files("C:\\NODIR\\PCBOARD.SYS"), 0);
}

TEST_F(ReplaceFileTest, AFaultStrikesEveryStepOfARewriteInPlaceTheCutIncluded) {
  // A file with a second name is rewritten in place: the write, the cut to the shorter
  // length, then the commit; each is an operation a fault can strike.
  struct Case {
    const char* setting;
    int error;
  };
  // A full disk at the cut is an error and not a short count, because the new bytes are already
  // written over the old. The fourth setting finds no operation to strike, which proves there are
  // exactly three.
  const Case cases[] = {{"1:eio", kDosGeneralFailure},
                        {"2:eio", kDosGeneralFailure},
                        {"2:full", kDosGeneralFailure},
                        {"3:eio", kDosGeneralFailure},
                        {"4:eio", kDosOk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    fs::remove(dir_ / "TWICE");
    fs::remove(dir_ / "ALIAS");
    // Restored to 17 bytes each time: after a case that got past the cut the file holds 5, and
    // writing "short" over it would need no cut, shifting the numbers of the operations.
    write_host_file(dir_ / "TWICE", "a longer old text");
    fs::create_hard_link(dir_ / "TWICE", dir_ / "ALIAS");
    ::setenv("LTL_FAULT_AT", c.setting, 1);
    platform_dos_files_reset();
    EXPECT_EQ(platform_dos_replace_file(path("TWICE"), "short").error, c.error);
  }
}

}  // namespace
