// Whether a given account may read or write a file, by the file modes along its path: what a
// sysop checking a board for the BBS's account needs without becoming that account.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace yarnloom_board {

struct Account {
  std::string name;
  uid_t uid = 0;
  std::vector<gid_t> groups;  // the primary group and every supplementary one
};

// The account this program runs as.
Account current_account();
// The account of that user name or number; nothing when there is none.
std::optional<Account> account_named(const std::string& user);

enum class FileUse { kRead, kWrite, kReadWrite };

// Why the account cannot use the file that way: "" when it can. A file that does not exist
// counts as writable when its directory may be written (the door creates it). The owner's,
// group's or others' bits decide, as the kernel does; every directory on the way must be
// searchable. Access control lists and read-only mounts are not looked at.
std::string access_problem(const std::filesystem::path& path, FileUse use, const Account& who);
// Why the account cannot enter the directory (every directory on the way searchable), or "".
std::string directory_enter_problem(const std::filesystem::path& dir, const Account& who);
// The same for adding, renaming and removing files in a directory.
std::string directory_write_problem(const std::filesystem::path& dir, const Account& who);

}  // namespace yarnloom_board
