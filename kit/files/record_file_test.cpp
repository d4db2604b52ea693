#include "kit/files/record_file.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kit/files/files_test_support.h"
#include "kit/util/dates.h"
#include "platform/dos/dos_files.h"
#include "platform/time/clock.h"
#include "platform/time/wall_clock_jumps_test_support.h"

namespace lintel {

namespace {

using files_test::read_host_file;
using files_test::write_host_file;

constexpr std::uint16_t kSize = 158;

class RecordFileTest : public files_test::FilesTest {};

std::string record_of(char fill) {
  return std::string(kSize, fill);
}

TEST_F(RecordFileTest, OpeningAMissingFileCreatesItEmpty) {
  RecordFile f;
  ASSERT_TRUE(record_open(f, path("LIST.DAT"), kSize));
  EXPECT_EQ(record_count(f), 0);
  EXPECT_EQ(f.flush_interval, 5);
  record_close(f);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "LIST.DAT"));
  EXPECT_FALSE(record_open(f, path("nodir/LIST.DAT"), kSize));
  EXPECT_EQ(f.handle, 0);
}

TEST_F(RecordFileTest, AnExistingFileIsOpenedNotTruncated) {
  write_host_file(dir_ / "list.dat", std::string(317, 'x'));
  RecordFile f;
  ASSERT_TRUE(record_open(f, path("LIST.DAT"), kSize));
  EXPECT_EQ(record_file_size(f), 317u);
  EXPECT_EQ(record_count(f), 2u);
  record_close(f);
  EXPECT_EQ(read_host_file(dir_ / "list.dat").size(), 317u);
}

TEST_F(RecordFileTest, ReadsMoveByTheBytesReadAndZeroFillTheRest) {
  write_host_file(dir_ / "list.dat", record_of('a') + record_of('b') + "c");
  RecordFile f;
  ASSERT_TRUE(record_open(f, path("list.dat"), kSize));
  char buf[kSize];
  record_seek(f, kSize);
  record_read(f, buf);
  EXPECT_EQ(std::string(buf, kSize), record_of('b'));
  EXPECT_EQ(f.position, 2u * kSize);
  record_read(f, buf);  // one byte left
  EXPECT_EQ(buf[0], 'c');
  EXPECT_EQ(std::string(buf + 1, kSize - 1), std::string(kSize - 1, '\0'));
  EXPECT_EQ(f.position, 2u * kSize + 1);
  std::memset(buf, 'q', kSize);
  record_read(f, buf);  // at the end
  EXPECT_EQ(std::string(buf, kSize), std::string(kSize, '\0'));
  EXPECT_EQ(f.position, 2u * kSize + 1);
  record_seek(f, 0);
  EXPECT_EQ(f.position, 0u);
  EXPECT_EQ(record_file_size(f), 2u * kSize + 1);
  EXPECT_EQ(f.position, 0u);  // size() leaves the position where it was
}

TEST_F(RecordFileTest, EveryFifthWriteReopensTheFileKeepingThePosition) {
  RecordFile f;
  ASSERT_TRUE(record_open(f, path("list.dat"), kSize));
  for (char c = '1'; c <= '4'; ++c) record_write(f, record_of(c).data());
  EXPECT_EQ(f.writes_since_flush, 4);
  // Another handle holds the first record: the flush must not need it or disturb it.
  DosResult other = platform_dos_open(path("list.dat"), kDosAccessReadWrite);
  ASSERT_EQ(platform_dos_lock(static_cast<int>(other.value), 0, kSize, false), kDosOk);
  record_write(f, record_of('5').data());
  EXPECT_EQ(f.writes_since_flush, 0);
  EXPECT_EQ(f.position, 5u * kSize);
  ASSERT_NE(f.handle, 0);
  record_write(f, record_of('6').data());
  EXPECT_EQ(read_host_file(dir_ / "list.dat"), record_of('1') + record_of('2') + record_of('3') +
                                                   record_of('4') + record_of('5') +
                                                   record_of('6'));
  // The layer's own locks are all gone: every other record can be locked.
  EXPECT_EQ(platform_dos_lock(static_cast<int>(other.value), kSize, 5u * kSize, false), kDosOk);
  EXPECT_EQ(platform_dos_lock(static_cast<int>(other.value), 0, kSize, true), kDosOk);
}

TEST_F(RecordFileTest, AFailedReopenLeavesTheFileNotOpen) {
  RecordFile f;
  ASSERT_TRUE(record_open(f, path("gone.dat"), kSize));
  for (int i = 0; i < 4; ++i) record_write(f, record_of('x').data());
  std::filesystem::remove(dir_ / "gone.dat");
  record_write(f, record_of('y').data());
  EXPECT_EQ(f.handle, 0);
  char buf[kSize];
  std::memset(buf, 'q', kSize);
  EXPECT_EQ(record_read(f, buf), RecordResult::failed);  // never passed off as an empty record
  EXPECT_EQ(std::string(buf, kSize), std::string(kSize, '\0'));
  EXPECT_EQ(record_count(f), 0);
}

TEST_F(RecordFileTest, AFileNeverOpenedDoesNothing) {
  RecordFile f;
  f.record_size = kSize;
  char buf[kSize];
  std::memset(buf, 'q', kSize);
  EXPECT_EQ(record_read(f, buf), RecordResult::failed);
  EXPECT_EQ(std::string(buf, kSize), std::string(kSize, '\0'));
  EXPECT_EQ(record_write(f, buf), RecordResult::failed);
  record_seek(f, 100);
  EXPECT_EQ(f.position, 0u);
  EXPECT_EQ(record_file_size(f), 0);
  EXPECT_EQ(record_count(f), 0);
}

TEST_F(RecordFileTest, ACloseCannotReachAFileOpenedLater) {
  RecordFile f;
  ASSERT_TRUE(record_open(f, path("a.dat"), kSize));
  record_close(f);
  DosResult other = platform_dos_create(path("b.dat"));  // may get the same handle number
  record_close(f);
  EXPECT_EQ(platform_dos_write(static_cast<int>(other.value), "ok", 2).value, 2u);
}

TEST_F(RecordFileTest, TheLockBoundIsKeptWhenTheWallClockJumps) {
  write_host_file(dir_ / "list.dat", record_of('a'));
  DosResult holder = platform_dos_open(path("list.dat"), kDosAccessReadWrite);
  ASSERT_EQ(platform_dos_lock(static_cast<int>(holder.value), 0, kSize, false), kDosOk);
  RecordFile f;
  ASSERT_TRUE(record_open(f, path("list.dat"), kSize));
  const std::int64_t bound_ms = record_file_layer_state.lock_wait_ms;
  for (std::int64_t shift : {clock_test::kHourMs, -clock_test::kHourMs}) {
    record_lock_wait_start();
    clock_test::schedule_wall_jumps({{2000, shift}});
    const std::int64_t start = platform_monotonic_ms();
    char buf[kSize];
    record_seek(f, 0);
    EXPECT_EQ(record_read(f, buf), RecordResult::busy);
    clock_test::stop_wall_jumps();
    const std::int64_t waited = platform_monotonic_ms() - start;
    EXPECT_GE(waited, bound_ms);
    EXPECT_LT(waited, bound_ms + 2 * kClockTickMs);
  }
}

TEST_F(RecordFileTest, WithoutShareTransfersGoAheadUnlocked) {
  files_test::set_env("LTL_NO_SHARE", "1");
  platform_dos_files_reset();
  RecordFile f;
  ASSERT_TRUE(record_open(f, path("list.dat"), kSize));
  std::int64_t start = platform_monotonic_ms();
  EXPECT_EQ(record_write(f, record_of('n').data()), RecordResult::done);
  record_seek(f, 0);
  char buf[kSize];
  EXPECT_EQ(record_read(f, buf), RecordResult::done);
  EXPECT_EQ(std::string(buf, kSize), record_of('n'));
  EXPECT_EQ(platform_monotonic_ms(), start);  // no waiting for a lock that cannot be had
}

// Another program (a backup, an editor, a hung node) holds the first two records of the file
// through this handle.
int holder = 0;

class LockedRecordsTest : public RecordFileTest {
 protected:
  void SetUp() override {
    RecordFileTest::SetUp();
    write_host_file(dir_ / "list.dat", record_of('a') + record_of('b') + record_of('c'));
    holder = static_cast<int>(platform_dos_open(path("list.dat"), kDosAccessReadWrite).value);
    ASSERT_EQ(platform_dos_lock(holder, 0, 2 * kSize, false), kDosOk);
    ASSERT_TRUE(record_open(file_, path("list.dat"), kSize));
  }
  void TearDown() override {
    record_close(file_);
    platform_dos_close(holder);
    RecordFileTest::TearDown();
  }
  std::int64_t ms_waited_by(RecordResult expected, bool write, std::uint32_t offset = 0) {
    std::int64_t start = platform_monotonic_ms();
    record_seek(file_, offset);
    char buf[kSize];
    std::memset(buf, 'z', kSize);
    RecordResult result = write ? record_write(file_, buf) : record_read(file_, buf);
    EXPECT_EQ(result, expected);
    if (result != RecordResult::done) {
      if (!write) {
        EXPECT_EQ(std::string(buf, kSize), std::string(kSize, '\0'));
      }
      EXPECT_EQ(file_.position, offset);
    }
    return platform_monotonic_ms() - start;
  }

  RecordFile file_;
};

TEST_F(LockedRecordsTest, AHeldRecordIsBusyAndAllWaitsShareOneBound) {
  const std::int64_t bound = record_file_layer_state.lock_wait_ms;
  EXPECT_EQ(bound, 182 * kClockTickMs);  // about 10 seconds
  std::int64_t first = ms_waited_by(RecordResult::busy, false);
  EXPECT_GE(first, bound);
  EXPECT_LE(first, bound + kClockTickMs);
  // The bound is spent: the next held record, read or written, is busy without waiting.
  EXPECT_EQ(ms_waited_by(RecordResult::busy, false, kSize), 0);
  EXPECT_EQ(ms_waited_by(RecordResult::busy, true), 0);
  EXPECT_EQ(file_.writes_since_flush, 0);
  EXPECT_EQ(read_host_file(dir_ / "list.dat"), record_of('a') + record_of('b') + record_of('c'));
  // A free record is read and written as ever.
  EXPECT_EQ(ms_waited_by(RecordResult::done, false, 2 * kSize), 0);
  EXPECT_EQ(ms_waited_by(RecordResult::done, true, 2 * kSize), 0);
  // The next command has a bound of its own.
  record_lock_wait_start();
  EXPECT_GE(ms_waited_by(RecordResult::busy, true), bound);
  EXPECT_EQ(read_host_file(dir_ / "list.dat"), record_of('a') + record_of('b') + record_of('z'));
}

// The holder lets go after a few passes of the wait.
int passes_before_release = 0;
bool release_after_passes() {
  if (--passes_before_release == 0) platform_dos_lock(holder, 0, 2 * kSize, true);
  give_up_time();
  return true;
}

TEST_F(LockedRecordsTest, ARecordReleasedWithinTheBoundIsTransferredAndItsWaitCounts) {
  set_record_lock_wait_pass(release_after_passes);
  passes_before_release = 100;
  std::int64_t waited = ms_waited_by(RecordResult::done, false);
  EXPECT_GE(waited, 99 * kClockTickMs);
  EXPECT_LT(waited, 182 * kClockTickMs);
  EXPECT_EQ(file_.position, kSize);
  EXPECT_EQ(record_file_layer_state.lock_waited_ms, waited);
  // Held again: what is left of the bound is all the next wait gets.
  ASSERT_EQ(platform_dos_lock(holder, 0, 2 * kSize, false), kDosOk);
  passes_before_release = -1;
  EXPECT_EQ(ms_waited_by(RecordResult::busy, true, kSize), 182 * kClockTickMs - waited);
}

// The call ends (carrier lost, time up) while the door waits.
int passes_before_call_ends = 0;
bool call_ends_after_passes() {
  if (--passes_before_call_ends < 0) return false;
  give_up_time();
  return true;
}

TEST_F(LockedRecordsTest, AnEndedCallEndsTheWaitAtOnce) {
  set_record_lock_wait_pass(call_ends_after_passes);
  passes_before_call_ends = 3;
  EXPECT_EQ(ms_waited_by(RecordResult::busy, true), 3 * kClockTickMs);
  EXPECT_EQ(read_host_file(dir_ / "list.dat"), record_of('a') + record_of('b') + record_of('c'));
}

TEST_F(RecordFileTest, AShortWriteOnAFullDiskFails) {
  files_test::set_env("LTL_DISK_LIMIT", "100");
  platform_dos_files_reset();
  RecordFile f;
  ASSERT_TRUE(record_open(f, path("list.dat"), kSize));
  EXPECT_EQ(record_write(f, record_of('w').data()), RecordResult::failed);
}

TEST_F(RecordFileTest, ThePartOfARecordAFullDiskTookIsCutBack) {
  const std::string three = record_of('a') + record_of('b') + record_of('c');
  struct Case {
    const char* what;
    const char* room;  // bytes the disk still takes
  };
  for (const Case& c : {Case{"no room at all", "0"}, Case{"room for 39 bytes", "39"},
                        Case{"room for all but one byte", "157"}}) {
    SCOPED_TRACE(c.what);
    write_host_file(dir_ / "list.dat", three);
    files_test::set_env("LTL_DISK_LIMIT", c.room);
    platform_dos_files_reset();
    RecordFile f;
    ASSERT_TRUE(record_open(f, path("list.dat"), kSize));
    record_seek(f, 3 * kSize);
    EXPECT_EQ(record_write(f, record_of('d').data()), RecordResult::failed);
    EXPECT_EQ(f.position, 3u * kSize);
    EXPECT_EQ(record_count(f), 3u);
    record_close(f);
    EXPECT_EQ(read_host_file(dir_ / "list.dat"), three);
  }
}

TEST_F(RecordFileTest, AFileThatMayOnlyBeReadIsOpenedForReading) {
  write_host_file(dir_ / "list.dat", record_of('a'));
  platform_dos_files_read_only_for_test(true);
  RecordFile f;
  ASSERT_TRUE(record_open(f, path("list.dat"), kSize));
  EXPECT_TRUE(f.read_only);
  char buf[kSize];
  EXPECT_EQ(record_read(f, buf), RecordResult::done);
  EXPECT_EQ(std::string(buf, kSize), record_of('a'));
  record_seek(f, 0);
  EXPECT_EQ(record_write(f, record_of('b').data()), RecordResult::failed);
  record_close(f);
  // A missing file cannot be made there.
  EXPECT_FALSE(record_open(f, path("other.dat"), kSize));
  platform_dos_files_read_only_for_test(false);
  EXPECT_EQ(read_host_file(dir_ / "list.dat"), record_of('a'));
}

// Several door processes read and rewrite records of one file at once. Every record is
// always written whole with one byte value, so a torn or mixed record shows as one whose
// bytes differ.
constexpr int kRecords = 64;  // some records straddle a 4096-byte page
constexpr int kProcesses = 4;
constexpr int kRoundsEach = 5000;

bool whole(const char* record) {
  if (record[0] == 0) return false;  // never written as zeros: a refused read
  for (int i = 1; i < kSize; ++i) {
    if (record[i] != record[0]) return false;
  }
  return true;
}

// The rounds of one door process: 0 when every record it read was whole.
int door_rounds(RecordFile& f, int id) {
  std::mt19937 random(static_cast<unsigned>(id) * 7919u);
  char buf[kSize];
  for (int round = 0; round < kRoundsEach; ++round) {
    record_lock_wait_start();  // each round stands for one command
    std::uint32_t offset = static_cast<std::uint32_t>(random() % kRecords) * kSize;
    record_seek(f, offset);
    record_read(f, buf);
    if (!whole(buf)) return 2;
    std::memset(buf, 1 + (id * 61 + round) % 250, kSize);
    record_seek(f, offset);
    record_write(f, buf);
    if (f.handle == 0 || f.position != offset + kSize) return 4;
  }
  return 0;
}

// Reports its outcome through done_fd, then stays open until go_fd closes, so that a lock
// left behind would still be held while the parent looks.
int run_door_process(const std::string& name, int id, int done_fd, int go_fd) {
  RecordFile f;
  char outcome = record_open(f, name, kSize) ? static_cast<char>(door_rounds(f, id)) : 3;
  if (::write(done_fd, &outcome, 1) != 1) return 5;
  char byte;
  while (::read(go_fd, &byte, 1) > 0) {
  }
  record_close(f);
  return outcome;
}

TEST_F(RecordFileTest, DoorProcessesSharingOneFileNeverTearARecord) {
  platform_clock_use_host();  // real waits between lock attempts under contention
  std::string content;
  for (int i = 0; i < kRecords; ++i) content += record_of('A');
  write_host_file(dir_ / "list.dat", content);

  int done[2];
  int go[2];
  ASSERT_EQ(::pipe(done), 0);
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int id = 0; id < kProcesses; ++id) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(done[0]);
      ::close(go[1]);
      ::_exit(run_door_process(path("LIST.DAT"), id, done[1], go[0]));
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  ::close(done[1]);
  ::close(go[0]);
  std::vector<int> outcomes;
  while (static_cast<int>(outcomes.size()) < kProcesses) {
    pollfd wait_for = {done[0], POLLIN, 0};
    if (::poll(&wait_for, 1, 60000) != 1) break;  // a process died without a word
    char outcome;
    if (::read(done[0], &outcome, 1) != 1) break;
    outcomes.push_back(outcome);
  }
  EXPECT_EQ(outcomes, std::vector<int>(kProcesses, 0)) << "2 torn record, 3 open, 4 position";

  // Every process still has the file open: no record may still be locked.
  DosResult probe = platform_dos_open(path("list.dat"), kDosAccessReadWrite);
  ASSERT_TRUE(probe.ok());
  EXPECT_EQ(platform_dos_lock(static_cast<int>(probe.value), 0, kRecords * kSize, false), kDosOk);
  platform_dos_close(static_cast<int>(probe.value));
  ::close(go[1]);
  ::close(done[0]);
  for (pid_t pid : children) {
    int status = 0;
    if (static_cast<int>(outcomes.size()) < kProcesses) ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }

  std::string after = read_host_file(dir_ / "list.dat");
  ASSERT_EQ(after.size(), content.size());
  for (int i = 0; i < kRecords; ++i) EXPECT_TRUE(whole(after.data() + i * kSize)) << i;
}

TEST_F(RecordFileTest, AHeldRecordStaysLockedFromItsReadToItsWriteBack) {
  write_host_file(dir_ / "list.dat", record_of('a') + record_of('b'));
  record_file_layer_state.lock_spin_attempts = 1;
  record_file_layer_state.lock_wait_ms = 3 * kClockTickMs;
  RecordFile mine;
  RecordFile other;
  ASSERT_TRUE(record_open(mine, path("list.dat"), kSize));
  ASSERT_TRUE(record_open(other, path("list.dat"), kSize));
  mine.flush_interval = 1;  // a flush would close the handle and drop the lock
  char buf[kSize];

  record_seek(mine, kSize);
  ASSERT_EQ(record_hold(mine), RecordResult::done);
  EXPECT_EQ(record_hold(mine), RecordResult::failed);  // one record at a time
  EXPECT_EQ(record_read(mine, buf), RecordResult::done);
  record_seek(mine, kSize);
  EXPECT_EQ(record_write(mine, record_of('c').data()), RecordResult::done);
  record_lock_wait_start();
  record_seek(other, kSize);
  EXPECT_EQ(record_read(other, buf), RecordResult::busy);
  EXPECT_EQ(record_hold(other), RecordResult::busy);
  record_seek(other, 0);  // the other records stay free
  EXPECT_EQ(record_read(other, buf), RecordResult::done);

  record_release(mine);
  record_lock_wait_start();
  record_seek(other, kSize);
  EXPECT_EQ(record_read(other, buf), RecordResult::done);
  EXPECT_EQ(std::string(buf, kSize), record_of('c'));
  EXPECT_EQ(mine.writes_since_flush, 0);  // the postponed flush ran at the release
  record_close(mine);
  record_close(other);
}

}  // namespace

}  // namespace lintel
