#include "platform/dos/dos_names.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/environment.h"

namespace {

std::string join(const std::string& dir, std::string_view component) {
  if (dir.empty()) return std::string(component);
  if (dir.back() == '/') return dir + std::string(component);
  return dir + "/" + std::string(component);
}

bool stat_path(const std::string& path, struct stat& st) {
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0;
}

// Looks in dir for an entry whose name matches component without regard to ASCII case;
// the smallest such name wins so the choice does not depend on directory order.
std::optional<std::string> find_folded(const std::string& dir, std::string_view component,
                                       bool directories_only) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::string wanted(component);
  std::optional<std::string> best;
  while (dirent* entry = ::readdir(d)) {
    if (::strcasecmp(entry->d_name, wanted.c_str()) != 0) continue;
    std::string name = entry->d_name;
    if (directories_only) {
      struct stat st;
      if (!stat_path(join(dir, name), st) || !S_ISDIR(st.st_mode)) continue;
    }
    if (!best || name < *best) best = name;
  }
  ::closedir(d);
  return best;
}

// The name as the host writes it: cut at the first NUL (where DOS names end), slashes for
// backslashes.
std::string host_separators(std::string_view dos_name) {
  if (std::size_t nul = dos_name.find('\0'); nul != std::string_view::npos) {
    dos_name = dos_name.substr(0, nul);
  }
  std::string name(dos_name);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// Where the name starts: a drive letter's LTL_DRIVE_ directory, the root, or the current
// directory (empty). `rest` is left with the part after the drive.
int starting_directory(std::string_view name, std::string& dir, std::string_view& rest) {
  rest = name;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    char letter = static_cast<char>(name[0] & ~0x20);
    auto drive = platform_getenv(std::string("LTL_DRIVE_") + letter);
    if (!drive || drive->empty()) return kDosPathNotFound;
    dir = *drive;
    rest = name.substr(2);
  } else if (name[0] == '/') {
    dir = "/";
  }
  return kDosOk;
}

// The components between slashes; empty ones (doubled slashes) are dropped.
std::vector<std::string_view> split_components(std::string_view rest) {
  std::vector<std::string_view> components;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty()) components.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return components;
}

// Directories found by their name in another case, as "dir/COMPONENT" -> the host path: a
// board's paths are written in capitals and each open would otherwise list every directory on
// the way (all of /tmp, say). An entry is used only while it is still a directory; the
// program's own renames forget them all.
struct FoldedDirectory {
  std::string written;
  std::string found;
};
std::vector<FoldedDirectory> folded_directories;
constexpr std::size_t kFoldedDirectoriesKept = 16;

std::optional<std::string> remembered_folded_directory(const std::string& written) {
  for (auto it = folded_directories.begin(); it != folded_directories.end(); ++it) {
    if (it->written != written) continue;
    struct stat st;
    if (stat_path(it->found, st) && S_ISDIR(st.st_mode)) return it->found;
    folded_directories.erase(it);
    return std::nullopt;
  }
  return std::nullopt;
}

void remember_folded_directory(const std::string& written, const std::string& found) {
  if (folded_directories.size() >= kFoldedDirectoriesKept) {
    folded_directories.erase(folded_directories.begin());
  }
  folded_directories.push_back({written, found});
}

// Directories handed over by name, as written (host separators, no trailing slash) -> the
// host path they led to.
std::vector<FoldedDirectory> given_directories;

bool relative_name(std::string_view written) {
  bool drive = written.size() >= 2 && written[1] == ':';
  return !drive && written.front() != '/';
}

// Whether name begins with the given directory's name, in any case, at a component's end.
bool begins_with_directory(std::string_view name, std::string_view written) {
  return name.size() > written.size() && name[written.size()] == '/' &&
         ::strncasecmp(name.data(), written.data(), written.size()) == 0;
}

// The host path of the longest given directory that name begins with, while it is still a
// directory (one that has gone is forgotten); rest is left with the part of the name under it.
std::optional<std::string> given_directory_of(std::string_view name, std::string_view& rest) {
  while (true) {
    auto best = given_directories.end();
    for (auto it = given_directories.begin(); it != given_directories.end(); ++it) {
      if (!begins_with_directory(name, it->written)) continue;
      if (best == given_directories.end() || it->written.size() > best->written.size()) best = it;
    }
    if (best == given_directories.end()) return std::nullopt;
    struct stat st;
    if (stat_path(best->found, st) && S_ISDIR(st.st_mode)) {
      rest = name.substr(best->written.size() + 1);
      return best->found;
    }
    given_directories.erase(best);
  }
}

// Walks dir down through the directories named, each as written or else by a directory whose
// name differs only in case.
int enter_directories(std::string& dir, std::span<const std::string_view> directories) {
  for (std::string_view component : directories) {
    std::string candidate = join(dir, component);
    struct stat st;
    if (stat_path(candidate, st)) {
      if (!S_ISDIR(st.st_mode)) return kDosPathNotFound;
      dir = candidate;
      continue;
    }
    if (errno != ENOENT) return dos_error_from_errno(errno);
    if (auto found = remembered_folded_directory(candidate)) {
      dir = *found;
      continue;
    }
    auto folded = find_folded(dir, component, true);
    if (!folded) return kDosPathNotFound;
    std::string found = join(dir, *folded);
    remember_folded_directory(candidate, found);
    dir = found;
  }
  return kDosOk;
}

// Finds the last component in r.directory, as written or else by a name that differs only in
// case; a missing one keeps the name as written.
void find_last_component(ResolvedName& r) {
  r.path = join(r.directory, r.last);
  struct stat st;
  if (stat_path(r.path, st)) {
    r.exists = true;
    r.is_directory = S_ISDIR(st.st_mode);
    return;
  }
  if (auto folded = find_folded(r.directory, r.last, false)) {
    r.path = join(r.directory, *folded);
    if (stat_path(r.path, st)) {
      r.exists = true;
      r.is_directory = S_ISDIR(st.st_mode);
    }
  }
}

// A name that ends in a slash, or names only a drive or the root, is a directory itself.
void find_directory_itself(ResolvedName& r) {
  r.path = r.directory.empty() ? "." : r.directory;
  struct stat st;
  if (!stat_path(r.path, st)) {
    r.error = kDosPathNotFound;
    return;
  }
  r.exists = true;
  r.is_directory = S_ISDIR(st.st_mode);
}

}  // namespace

ResolvedName platform_dos_resolve_name(std::string_view dos_name) {
  ResolvedName r;
  std::string name = host_separators(dos_name);
  if (name.empty()) {
    r.error = kDosPathNotFound;
    return r;
  }
  std::string_view rest;
  if (auto given = given_directory_of(name, rest)) {
    r.directory = *given;
  } else {
    r.error = starting_directory(name, r.directory, rest);
    if (r.error != kDosOk) return r;
  }
  std::vector<std::string_view> components = split_components(rest);
  bool names_directory = name.back() == '/' || components.empty();
  if (names_directory) components.emplace_back();
  r.error = enter_directories(
      r.directory, std::span<const std::string_view>(components).first(components.size() - 1));
  if (r.error != kDosOk) return r;
  r.last = std::string(components.back());
  if (names_directory) {
    find_directory_itself(r);
  } else {
    find_last_component(r);
  }
  return r;
}

namespace {

bool has_wildcards(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

bool wildcard_matches(const std::string& pattern, const char* entry) {
  if (pattern == "*.*") return true;
  if (::fnmatch(pattern.c_str(), entry, FNM_CASEFOLD) == 0) return true;
  // "NAME.*" also matches NAME without an extension, as on DOS.
  if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
    std::string stem = pattern.substr(0, pattern.size() - 2);
    return ::fnmatch(stem.c_str(), entry, FNM_CASEFOLD) == 0;
  }
  return false;
}

bool any_entry_matches(const std::string& dir, const std::string& pattern) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* entry = ::readdir(d)) {
    std::string_view n = entry->d_name;
    if (n == "." || n == "..") continue;
    if (wildcard_matches(pattern, entry->d_name)) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

bool platform_dos_exists(std::string_view name) {
  ResolvedName r = platform_dos_resolve_name(name);
  if (r.error) return false;
  if (has_wildcards(r.last)) return any_entry_matches(r.directory, r.last);
  return r.exists;
}

std::string platform_dos_host_path(std::string_view name) {
  ResolvedName r = platform_dos_resolve_name(name);
  if (r.error) return "";
  return r.path;
}

void platform_dos_remember_directory(std::string_view dos_name) {
  std::string written = host_separators(dos_name);
  while (!written.empty() && written.back() == '/') written.pop_back();
  if (written.empty()) return;  // the root: there is nothing on the way to search
  ResolvedName r = platform_dos_resolve_name(written);
  if (r.error || !r.exists || !r.is_directory) return;
  std::erase_if(given_directories, [&](const FoldedDirectory& d) {
    return d.written.size() == written.size() &&
           ::strncasecmp(d.written.data(), written.data(), written.size()) == 0;
  });
  if (given_directories.size() >= kFoldedDirectoriesKept) {
    given_directories.erase(given_directories.begin());
  }
  given_directories.push_back({written, r.path});
}

void platform_dos_forget_folded_directories() {
  folded_directories.clear();
  std::erase_if(given_directories,
                [](const FoldedDirectory& d) { return relative_name(d.written); });
}

void platform_dos_forget_remembered_directories() {
  platform_dos_forget_folded_directories();
  given_directories.clear();
}
