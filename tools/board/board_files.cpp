#include "tools/board/board_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

std::optional<std::string> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool write_bytes(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
  std::filesystem::path temp = path;
  temp += ".new";
  if (access == FileAccess::kOwnerOnly) {
    // Made private before a byte is in it; an old temporary file is made so too.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = fchmod(fd, 0600) == 0;
    for (std::size_t at = 0; written && at < bytes.size();) {
      ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
      written = n > 0;
      if (written) at += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0 || !written) return false;
  } else {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
  std::vector<UserRecord> users(bytes.size() / kUserRecordSize);
  for (std::size_t i = 0; i < users.size(); ++i) {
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
  for (std::size_t i = 0; i < users.size() && i < 65535; ++i) {
    if (upper(users[i].name.trimmed().view()) == wanted) return static_cast<std::uint16_t>(i + 1);
  }
  return std::nullopt;
}

std::filesystem::path board_path(const std::filesystem::path& dir, std::string_view name) {
  return std::filesystem::absolute(dir).lexically_normal() / name;
}
