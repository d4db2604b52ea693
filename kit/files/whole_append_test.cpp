#include "kit/files/whole_append.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "kit/files/files_test_support.h"
#include "kit/files/record_file.h"
#include "platform/dos/dos_files.h"

namespace lintel {

namespace {

using files_test::read_host_file;
using files_test::write_host_file;

namespace fs = std::filesystem;

const std::string kOld = "Once upon a time.\r\n";
const std::string kAddition = std::string(6000, 'x') + "\r\n";

class WholeAppendTest : public files_test::FilesTest {
 protected:
  std::string text() const { return read_host_file(dir_ / "story0"); }
  bool note_left() const { return fs::exists(dir_ / "story0.RBK"); }
  std::string story() const { return path("story0"); }
};

TEST_F(WholeAppendTest, AppendsBeforeAFinalEndOfFileMarkAndLeavesNoNote) {
  write_host_file(dir_ / "story0", kOld + "\x1a");
  EXPECT_EQ(append_whole(story(), kAddition), WholeAppend::appended);
  EXPECT_EQ(text(), kOld + kAddition);
  EXPECT_FALSE(note_left());
  EXPECT_EQ(append_whole(path("story1"), kAddition), WholeAppend::appended);
  EXPECT_EQ(read_host_file(dir_ / "story1"), kAddition);
}

// What a door killed during its save leaves: a torn addition and its note. The next opener
// puts the old text back when the note is whole and fits the file; any other note only goes.
TEST_F(WholeAppendTest, AnOpenerRollsADeadSaveBackByItsNote) {
  struct Case {
    const char* what;
    std::string on_disk;
    std::string note;
    std::string after;
  };
  const std::string torn = kOld + "(-----";
  const Case cases[] = {
      {"a whole note", torn, "ROLLBACK 19 0\r\nEND\r\n", kOld},
      {"a note that puts an end-of-file mark back", torn,
       "ROLLBACK 19 1\r\n\x1a"
       "END\r\n",
       kOld + "\x1a"},
      {"a note cut short: the append never began", kOld, "ROLLBACK 1", kOld},
      {"a note without its end", torn, "ROLLBACK 19 0\r\n", torn},
      {"an empty note", torn, "", torn},
      {"a note past the end of the file", kOld, "ROLLBACK 400 0\r\nEND\r\n", kOld},
      {"a note with more old bytes than it holds", torn, "ROLLBACK 19 5\r\nEND\r\n", torn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_host_file(dir_ / "story0", c.on_disk);
    write_host_file(dir_ / "story0.RBK", c.note);
    roll_back_dead_append(story());
    EXPECT_EQ(text(), c.after);
    EXPECT_FALSE(note_left());
  }
}

TEST_F(WholeAppendTest, ASaveStillRunningIsLeftAloneAndItsFileCannotBeAppendedMeanwhile) {
  record_file_layer_state.lock_spin_attempts = 1;
  record_file_layer_state.lock_wait_ms = 0;
  const std::string torn = kOld + "(-----";
  write_host_file(dir_ / "story0", torn);
  write_host_file(dir_ / "story0.RBK", "ROLLBACK 19 0\r\nEND\r\n");
  // The saver on another node holds the append lock through a handle of its own.
  int saver = static_cast<int>(platform_dos_open(story(), kDosAccessReadWrite).value);
  ASSERT_EQ(platform_dos_lock(saver, kAppendLockOffset, 1, false), kDosOk);
  roll_back_dead_append(story());
  EXPECT_EQ(text(), torn);
  EXPECT_TRUE(note_left());
  EXPECT_EQ(append_whole(story(), kAddition), WholeAppend::busy);
  EXPECT_EQ(text(), torn);
  // The saver's process ends: its lock goes with it, and the note is a dead save's.
  platform_dos_close(saver);
  roll_back_dead_append(story());
  EXPECT_EQ(text(), kOld);
  EXPECT_FALSE(note_left());
}

TEST_F(WholeAppendTest, WithoutANoteAnOpenerChangesNothing) {
  write_host_file(dir_ / "story0", kOld);
  roll_back_dead_append(story());
  roll_back_dead_append(path("missing"));
  EXPECT_EQ(text(), kOld);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// Every write, commit and rename of an append in turn fails as a full disk or an I/O error:
// the append is failed and the file holds its old text, or it is appended whole; no note stays.
TEST_F(WholeAppendTest, AFailureAtAnyStepLeavesTheOldTextOrTheWholeAddition) {
  for (const char* fault : {"full", "eio"}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(fault) + " at " + std::to_string(n));
      write_host_file(dir_ / "story0", kOld + "\x1a");
      files_test::set_env("LTL_FAULT_AT", (std::to_string(n) + ":" + fault).c_str());
      platform_dos_files_reset();
      WholeAppend result = append_whole(story(), kAddition);
      EXPECT_EQ(text(), result == WholeAppend::appended ? kOld + kAddition : kOld + "\x1a");
      EXPECT_FALSE(note_left());
      if (result == WholeAppend::appended) break;
      ASSERT_LT(n, 20) << "an append that never gets through";
    }
  }
}

// The door killed at every write, commit and rename of an append, before it or half-way
// through a write: after the next opener the file holds the old text or the whole addition.
TEST_F(WholeAppendTest, AKillAtAnyStepLeavesTheOldTextOrTheWholeAdditionAfterTheNextOpener) {
  for (const char* fault : {"kill", "tear"}) {
    for (int n = 1; n < 20; ++n) {
      SCOPED_TRACE(std::string(fault) + " at " + std::to_string(n));
      write_host_file(dir_ / "story0", kOld + "\x1a");
      files_test::set_env("LTL_FAULT_AT", (std::to_string(n) + ":" + fault).c_str());
      platform_dos_files_reset();
      bool killed = false;
      EXPECT_EXIT(
          {
            append_whole(story(), kAddition);
            std::_Exit(0);
          },
          [&](int status) {
            killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            return killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
          },
          "");
      files_test::set_env("LTL_FAULT_AT", nullptr);
      platform_dos_files_reset();
      roll_back_dead_append(story());
      std::string left = text();
      EXPECT_TRUE(left == kOld + "\x1a" || left == kOld + kAddition) << left.size();
      EXPECT_FALSE(note_left());
      if (!killed) break;
    }
  }
}

}  // namespace

}  // namespace lintel
