// What a mount says about the door's record locks between machines: some network file
// systems keep byte-range locks on the machine that takes them, which two processes on one
// machine cannot see.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace yarnloom_board {

struct MountEntry {
  std::string mount_point;
  std::string type;     // ext4, nfs4, fuse.sshfs, ...
  std::string options;  // the mount's and the file system's options, comma-separated
};

// The mount that holds path (absolute, with no symbolic links), from the text of
// /proc/self/mountinfo: the last mount whose point is path or a directory above it.
std::optional<MountEntry> mount_holding(std::string_view mountinfo, std::string_view path);

// Why locks taken on this machine are not seen on another, or "" when the mount gives no
// reason to think so.
std::string locks_stay_on_this_machine(const MountEntry& mount);

// Whether the file system is reached from other machines at all.
bool is_network_file_system(const MountEntry& mount);

}  // namespace yarnloom_board
