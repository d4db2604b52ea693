/*
 * Runs the mount functions on a small made-up mount table, so the results do not depend on the
 * machine the tests run on. Each path is looked up with mount_holding, and the entry found is then
 * passed to both judging functions. A second test covers text in which no mount can be found.
 */
#include "tools/board/mount_locks.h"

#include <gtest/gtest.h>

namespace yarnloom_board {

namespace {

// Lines as /proc/self/mountinfo has them (a shortened set).
constexpr const char* kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "30 22 0:26 / /srv rw,relatime shared:5 - tmpfs tmpfs rw,size=1024k\n"
    "31 30 0:27 / /srv/bbs rw,relatime shared:6 - nfs4 files:/bbs "
    "rw,vers=4.2,hard,proto=tcp,local_lock=none,addr=192.0.2.5\n"
    "32 30 0:28 / /srv/old rw,relatime - nfs files:/old rw,vers=3,nolock,proto=tcp\n"
    "33 30 0:29 / /srv/cache rw - nfs4 files:/c rw,vers=4.1,local_lock=all\n"
    "34 30 0:30 / /srv/smb rw - cifs //files/bbs rw,vers=3.0,nobrl\n"
    "35 30 0:31 / /srv/ssh rw,nosuid - fuse.sshfs bbs@files: rw,user_id=1000\n"
    "36 30 0:32 / /srv/my\\040board rw - ext4 /dev/sdb1 rw\n"
    "37 31 0:26 / /srv/bbs/local rw - xfs /dev/sdc1 rw\n"
    "38 30 0:33 / /srv/posix rw - nfs4 files:/p rw,local_lock=posix\n";

TEST(MountLocks, TheMountThatHoldsAPathAndWhatItSaysOfLocks) {
  struct Case {
    const char* path;
    const char* mount_point;
    const char* type;
    bool network;
    const char* stays;  // the start of the reason, "" for none
  };
  // Several rows rest on line order or decoding. "/srv/bbs/local/node1" lies below "/", "/srv",
  // "/srv/bbs" and "/srv/bbs/local", and the last of these wins, giving a local xfs inside an NFS
  // mount. "/srv/bbs/yarnloom" is on a network file system yet has no reason, since its local_lock
  // is none.
  const Case cases[] = {
      {"/home/bbs", "/", "ext4", false, ""},
      {"/srv", "/srv", "tmpfs", false, ""},
      {"/srvx/bbs", "/", "ext4", false, ""},  // a name that only begins like a mount point
      {"/srv/bbs/yarnloom", "/srv/bbs", "nfs4", true, ""},
      {"/srv/bbs/local/node1", "/srv/bbs/local", "xfs", false, ""},
      {"/srv/old", "/srv/old", "nfs", true, "the NFS mount has nolock"},
      {"/srv/cache/x", "/srv/cache", "nfs4", true, "the NFS mount has local_lock=all"},
      {"/srv/posix", "/srv/posix", "nfs4", true, "the NFS mount has local_lock=posix"},
      {"/srv/smb/y", "/srv/smb", "cifs", true, "the SMB mount has nobrl"},
      {"/srv/ssh", "/srv/ssh", "fuse.sshfs", true, "sshfs does not pass locks on"},
      {"/srv/my board/z", "/srv/my board", "ext4", false, ""},
  };
  for (const Case& c : cases) {
    std::optional<MountEntry> mount = mount_holding(kMountInfo, c.path);
    // Stops the test when no mount is found, because the lines below dereference the result.
    ASSERT_TRUE(mount) << c.path;
    EXPECT_EQ(mount->mount_point, c.mount_point) << c.path;
    EXPECT_EQ(mount->type, c.type) << c.path;
    EXPECT_EQ(is_network_file_system(*mount), c.network) << c.path;
    std::string stays = locks_stay_on_this_machine(*mount);
    EXPECT_TRUE(stays.starts_with(c.stays)) << c.path << ": " << stays;
    // Every string starts with "", so the prefix check alone would pass a row that expects no
    // reason; this one also requires the reason to be empty exactly when the row's is.
    EXPECT_EQ(stays.empty(), *c.stays == '\0') << c.path << ": " << stays;
  }
}

TEST(MountLocks, NoMountForUnreadableText) {
  EXPECT_FALSE(mount_holding("", "/srv"));
  // Four words give four fields, fewer than the search's starting index of 6, so the line is
  // skipped before its fifth field is read.
  EXPECT_FALSE(mount_holding("garbage without the separator\n", "/srv"));
}

}  // namespace

}  // namespace yarnloom_board
