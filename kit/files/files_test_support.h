// What the file tests share: a fresh temporary directory, a fresh kit and platform, the
// fake clock (so the 3-second pauses take no time) and the lines written to standard output.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "kit/files/dos_file_layer.h"
#include "kit/kit_state.h"
#include "platform/clock.h"
#include "platform/dos_files.h"

namespace files_test {

inline std::string read_host_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_host_file(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::string> trace_lines;
inline std::string trace_partial;

// Standard output, cut into lines at CR LF.
inline void capture_standard_output(std::string_view bytes) {
  trace_partial += bytes;
  for (std::size_t end; (end = trace_partial.find("\r\n")) != std::string::npos;) {
    trace_lines.push_back(trace_partial.substr(0, end));
    trace_partial.erase(0, end + 2);
  }
}

inline void set_env(const char* name, const char* value) {
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kit_files_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* name : {"RETRY_COUNT", "LTLDEBUG", "LTL_NO_SHARE", "LTL_DISK_LIMIT"}) {
      set_env(name, nullptr);
    }
    platform_dos_files_reset();
    platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
    reset_kit_state();
    init_dos_file_layer();
    trace_lines.clear();
    trace_partial.clear();
    platform_set_stdout_writer(capture_standard_output);
  }
  void TearDown() override {
    for (const char* name : {"RETRY_COUNT", "LTLDEBUG", "LTL_NO_SHARE", "LTL_DISK_LIMIT"}) {
      set_env(name, nullptr);
    }
    platform_set_stdout_writer(nullptr);
    platform_dos_files_reset();
    reset_kit_state();
    platform_clock_use_host();
    std::filesystem::remove_all(dir_);
  }

  std::string path(std::string_view rel) const { return (dir_ / rel).string(); }

  std::filesystem::path dir_;
};

}  // namespace files_test
