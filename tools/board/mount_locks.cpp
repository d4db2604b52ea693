/*
 * Finds the mount a path lies on from mountinfo text, then judges by that mount's type and options
 * whether record locks taken here reach other machines. mount_holding splits each line into
 * fields, decodes the mount point and keeps the last match as a MountEntry; the two functions
 * after it look only at that entry. Nothing here opens a file or keeps state, so the caller
 * supplies the text.
 */
#include "tools/board/mount_locks.h"

#include <sstream>
#include <vector>

namespace yarnloom_board {

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes in names as \ and three octal digits.
std::string unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three characters must follow the backslash; one nearer the end is copied as it stands. For
    // \040 the value grows 0, 4, 32, which is a blank.
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (std::size_t k = 1; octal && k <= 3; ++k) {
        char c = field[i + k];
        octal = c >= '0' && c <= '7';
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool is_below(std::string_view path, std::string_view mount_point) {
  // The root needs its own case: for "/srv" the character after "/" is "s", so the test below
  // would refuse it.
  if (mount_point == "/") return true;
  // The next character must be a slash, so "/srv" holds "/srv/bbs" but not "/srvx".
  return path.starts_with(mount_point) &&
         (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

bool has_option(const std::string& options, std::string_view option) {
  std::size_t at = 0;
  // Whole options are compared, so "lock" is not found in "nolock". The last option sets end to
  // the size and at one past it, which ends the loop.
  while (at <= options.size()) {
    std::size_t end = options.find(',', at);
    if (end == std::string::npos) end = options.size();
    if (std::string_view(options).substr(at, end - at) == option) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::optional<MountEntry> mount_holding(std::string_view mountinfo, std::string_view path) {
  std::optional<MountEntry> found;
  std::istringstream lines{std::string(mountinfo)};
  for (std::string line; std::getline(lines, line);) {
    // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    // The first six fields are fixed, while the optional ones such as shared:1 vary in number, so
    // the search for the separator starts at index 6.
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) continue;  // not a line of the form above
    std::string point = unescaped(fields[4]);
    if (!is_below(path, point)) continue;
    std::string super = dash + 3 < fields.size() ? fields[dash + 3] : "";
    // Later lines are mounted over earlier ones.
    found = MountEntry{point, fields[dash + 1], fields[5] + "," + super};
  }
  return found;
}

std::string locks_stay_on_this_machine(const MountEntry& mount) {
  const std::string& t = mount.type;
  const std::string& o = mount.options;
  // Only "all" and "posix" keep record locks local; local_lock=none and local_lock=flock fall
  // through to the empty answer.
  if (t == "nfs" || t == "nfs4") {
    if (has_option(o, "nolock")) return "the NFS mount has nolock: locks stay on this machine";
    if (has_option(o, "local_lock=all") || has_option(o, "local_lock=posix")) {
      return "the NFS mount has " +
             std::string(has_option(o, "local_lock=all") ? "local_lock=all" : "local_lock=posix") +
             ": locks stay on this machine";
    }
  }
  if ((t == "cifs" || t == "smb3") && has_option(o, "nobrl")) {
    return "the SMB mount has nobrl: byte-range locks are not sent to the server";
  }
  if (t == "fuse.sshfs") return "sshfs does not pass locks on: they stay on this machine";
  return "";
}

bool is_network_file_system(const MountEntry& mount) {
  const std::string& t = mount.type;
  return t == "nfs" || t == "nfs4" || t == "cifs" || t == "smb3" || t == "ceph" ||
         t == "glusterfs" || t == "9p" || t == "afs" || t.starts_with("fuse.");
}

}  // namespace yarnloom_board
