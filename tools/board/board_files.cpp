/*
 * Reads and writes whole board files, explains why one cannot be read, and looks up users and file
 * names without regard to case. Failures come back as empty optionals, false or a reason in words,
 * so callers need no exception handling for a missing or unreadable file. Writers fill a temporary
 * file and rename it over the target. User lookups work on the records that users_of cuts from a
 * file's bytes, and the numbers they return count from 1.
 */
#include "tools/board/board_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace yarnloom_board {

std::string read_problem(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  // Tested before the error code, since a missing path can set both and should read "no such
  // file".
  if (status.type() == std::filesystem::file_type::not_found) return "no such file";
  if (error) return error.message();
  if (std::filesystem::is_directory(status)) return "a directory, not a file";
  // Refuses pipes and devices before the open below, which could block on a pipe.
  if (!std::filesystem::is_regular_file(status)) return "not a regular file";
  // Cleared so that an old value is not taken for the reason this open failed.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno != 0 ? std::strerror(errno) : "cannot be opened";
  return "";
}

std::string cannot_read_message(const std::filesystem::path& path) {
  std::error_code error;
  bool missing = !std::filesystem::exists(path, error);
  std::string reason = read_problem(path);
  // No problem found here means the file opens, so the failure came while reading.
  if (reason.empty()) reason = "read failed";
  return "cannot read " + path.string() + ": " + reason + (missing ? " (run init first)" : "");
}

int report_unreadable(const std::filesystem::path& path) {
  std::fprintf(stderr, "%s\n", cannot_read_message(path).c_str());
  std::error_code error;
  return std::filesystem::is_directory(path, error) ? 2 : 1;
}

std::optional<std::string> read_bytes(const std::filesystem::path& path) {
  // A directory opens as a stream but fails its first read, which the stream buffer throws:
  // only regular files are read, and through read(), which reports instead of throwing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[8192];
  // The last read usually falls short and fails the stream, yet its bytes count: 100000 bytes are
  // twelve full chunks and a rest of 1696. A read that brings nothing ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end is not bad(); a real read error is, and then the partial bytes are dropped.
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool write_bytes(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
  // The temporary file sits beside the target, so the rename stays in one directory and replaces
  // the old file in one step.
  std::filesystem::path temp = path;
  temp += ".new";
  if (access == FileAccess::kOwnerOnly) {
    // Made private before a byte is in it; an old temporary file is made so too.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The mode given to open applies just to a file it creates, so one left from earlier needs
    // this call.
    bool written = fchmod(fd, 0600) == 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. Empty
    // content skips it and still succeeds.
    for (std::size_t at = 0; written && at < bytes.size();) {
      ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
      written = n > 0;
      if (written) at += static_cast<std::size_t>(n);
    }
    // close stands first so that the descriptor is released even after a failed write.
    if (close(fd) != 0 || !written) return false;
  } else {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Forces buffered bytes out while a failure can still be reported; the destructor would hide
    // it. The stream closes at the end of this block, before the rename.
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  return !error;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\r\n";
  return s;
}

std::vector<UserRecord> users_of(std::string_view bytes) {
  // Integer division drops a partial record: two and a half records give two.
  std::vector<UserRecord> users(bytes.size() / kUserRecordSize);
  for (std::size_t i = 0; i < users.size(); ++i) {
    // Copies the bytes because the source need not be aligned for a UserRecord, which must stay a
    // plain layout of the file's record.
    std::memcpy(&users[i], bytes.data() + i * kUserRecordSize, kUserRecordSize);
  }
  return users;
}

namespace {

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

std::optional<std::uint16_t> find_user(const std::vector<UserRecord>& users,
                                       std::string_view name_or_number) {
  // All digits means a record number, anything else a name. A number outside 1 to the record count
  // finds nothing and is not retried as a name.
  bool digits = !name_or_number.empty();
  for (char c : name_or_number) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits) {
    if (name_or_number.size() > 5) return std::nullopt;  // no USERS file holds that many
    unsigned long n = std::stoul(std::string(name_or_number));
    if (n >= 1 && n <= users.size()) return static_cast<std::uint16_t>(n);
    return std::nullopt;
  }
  return find_user_named(users, name_or_number);
}

std::optional<std::uint16_t> find_user_named(const std::vector<UserRecord>& users,
                                             std::string_view name) {
  std::string wanted = upper(name);
  while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
  // The bound keeps i + 1 within 16 bits. Of several users with the same name, the first is
  // returned.
  for (std::size_t i = 0; i < users.size() && i < 65535; ++i) {
    if (upper(users[i].name.trimmed().view()) == wanted) return static_cast<std::uint16_t>(i + 1);
  }
  return std::nullopt;
}

std::filesystem::path board_path(const std::filesystem::path& dir, std::string_view name) {
  std::filesystem::path base = std::filesystem::absolute(dir).lexically_normal();
  std::error_code error;
  if (std::filesystem::exists(base / name, error)) return base / name;
  // The door finds names without regard to case; so does the stand-in.
  std::string wanted = upper(name);
  // Without an exact match, the first entry listed that differs just in case is taken. A directory
  // that cannot be opened lists nothing and leads to the fallback below.
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    if (upper(entry.path().filename().string()) == wanted) return entry.path();
  }
  // Returning a path that does not exist lets callers create the file or report it by name.
  return base / name;
}

}  // namespace yarnloom_board
