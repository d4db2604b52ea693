/*
 * Ties an exclusive flock to one open descriptor, so the destructor's close also unlocks.
 */
#include "tools/board/users_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace yarnloom_board {

UsersLock::UsersLock(const std::filesystem::path& users)
    : fd_(open(users.c_str(), O_RDWR | O_CLOEXEC)) {
  if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
    close(fd_);
    // Keeps the destructor from closing the descriptor again.
    fd_ = -1;
  }
}

UsersLock::~UsersLock() {
  if (fd_ >= 0) close(fd_);
}

bool write_at(int fd, const void* bytes, std::size_t size, long long offset) {
  // An error's -1 differs from size too, so it gives false.
  return pwrite(fd, bytes, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

}  // namespace yarnloom_board
