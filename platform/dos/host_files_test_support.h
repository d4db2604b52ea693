// Test support for files on the host: a scratch directory of one test's own under the host's
// temporary directory, made by mkdtemp so that tests CTest runs side by side never share one,
// and removed again with all it holds (it may also be the current directory while the test
// runs, for code that names its files without a directory); and whole host files read and
// written as bytes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

// The file's bytes; empty when there is no such file.
inline std::string read_host_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the file hold exactly these bytes.
inline void write_host_file(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ScratchDir {
 public:
  ScratchDir() = default;
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() { remove(); }

  // Makes <temporary directory>/<stem>XXXXXX; false if the host would not.
  [[nodiscard]] bool make(std::string_view stem) {
    return make_in(std::filesystem::temp_directory_path(), stem);
  }
  // Makes /tmp/<stem>XXXXXX whatever TMPDIR says, for code that takes names of at most 50 or
  // 65 characters: under a long TMPDIR every name would be cut.
  [[nodiscard]] bool make_short(std::string_view stem) { return make_in("/tmp", stem); }
  // Makes it and enters it until remove().
  [[nodiscard]] bool make_current(std::string_view stem) {
    if (!make(stem)) return false;
    entered_from_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    return true;
  }
  // Back to the directory it was entered from, if any; then it goes with all it holds.
  // A second call does nothing.
  void remove() {
    if (!entered_from_.empty()) {
      std::filesystem::current_path(entered_from_);
      entered_from_.clear();
    }
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
      path_.clear();
    }
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  bool make_in(const std::filesystem::path& parent, std::string_view stem) {
    std::string pattern = (parent / (std::string(stem) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    path_ = pattern;
    return true;
  }

  std::filesystem::path path_;
  std::filesystem::path entered_from_;
};
