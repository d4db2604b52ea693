// The lock every change to a board's USERS file is made under: `user add`, `passwd`, `set`
// and `remove`, and a drop-file call that adds its caller, so that two of them at once never
// both append the same caller nor write over each other. The door's own record writes do not
// take it: they write one record in place.
#pragma once

#include <filesystem>

namespace yarnloom_board {

class UsersLock {
 public:
  // Opens USERS for reading and writing and waits for the lock; fd() is -1 when the file
  // cannot be opened or locked.
  explicit UsersLock(const std::filesystem::path& users);
  ~UsersLock();
  UsersLock(const UsersLock&) = delete;
  UsersLock& operator=(const UsersLock&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Writes size bytes at offset; false when fewer were written.
bool write_at(int fd, const void* bytes, std::size_t size, long long offset);

}  // namespace yarnloom_board
