// What the file tests share: a fresh temporary directory, a fresh kit and platform, the
// fake clock (so the 3-second pauses take no time) and the lines written to standard output.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kit/files/dos_file_layer.h"
#include "kit/files/file_reports.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/host_files_test_support.h"
#include "platform/time/clock.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace files_test {

using ::read_host_file;
using ::write_host_file;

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
    ASSERT_TRUE(scratch_.make("kit_files_test_"));
    dir_ = scratch_.path();
    for (const char* name :
         {"RETRY_COUNT", "LTLDEBUG", "LTL_NO_SHARE", "LTL_DISK_LIMIT", "LTL_FAULT_AT"}) {
      set_env(name, nullptr);
    }
    platform_dos_files_reset();
    platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
    reset_whole_kit_for_test();
    init_dos_file_layer();
    trace_lines.clear();
    trace_partial.clear();
    platform_set_stdout_writer(capture_standard_output);
  }
  void TearDown() override {
    for (const char* name :
         {"RETRY_COUNT", "LTLDEBUG", "LTL_NO_SHARE", "LTL_DISK_LIMIT", "LTL_FAULT_AT"}) {
      set_env(name, nullptr);
    }
    platform_set_stdout_writer(nullptr);
    platform_dos_files_reset();
    reset_whole_kit_for_test();
    platform_clock_use_host();
    scratch_.remove();
  }

  std::string path(std::string_view rel) const { return (dir_ / rel).string(); }

  ScratchDir scratch_;
  std::filesystem::path dir_;
};

// What the file layer told the caller (through its reports, which the console shows), one
// line a report.
inline std::string shown;
inline void record_shown(std::string_view text, bool show) {
  if (show) shown += std::string(text) + "\r\n";
}

// A file test of an operation that reports to the caller, gathering what it shows in `shown`.
class CallerFilesTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    shown.clear();
    set_file_report_writer(record_shown);
  }
};

}  // namespace files_test

}  // namespace lintel
