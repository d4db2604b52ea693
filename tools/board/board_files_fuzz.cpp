// The board stand-in's readers of files it did not write: a USERS file of any bytes, looked
// up by any name, and a mountinfo text of any bytes asked for the mount of a board path.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/board/board_files.h"
#include "tools/board/mount_locks.h"

namespace yarnloom_board {

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

}  // namespace yarnloom_board

using namespace yarnloom_board;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The first byte says where the name to look up ends; the rest is the file.
  std::size_t name_size = data[0] % 32 < bytes.size() ? data[0] % 32 : bytes.size();
  std::string_view name = bytes.substr(0, name_size);
  std::string_view file = bytes.substr(name_size);

  auto users = users_of(file);
  check(users.size() == file.size() / kUserRecordSize);
  for (auto found : {find_user(users, name), find_user_named(users, name)}) {
    check(!found || (*found >= 1 && *found <= users.size()));
  }

  std::string_view path = "/srv/bbs/board";
  if (auto mount = mount_holding(file, path)) {
    std::string_view point = mount->mount_point;
    check(path.substr(0, point.size()) == point);
    check(point.size() == path.size() || point == "/" || path[point.size()] == '/');
    locks_stay_on_this_machine(*mount);
    is_network_file_system(*mount);
  }
  return 0;
}
