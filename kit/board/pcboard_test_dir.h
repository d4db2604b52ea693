// A scratch directory for the tests of PCBoard's files, removed again at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/dos/dos_files.h"
#include "platform/dos/host_files_test_support.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

class PcboardFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_whole_kit_for_test();
    platform_dos_files_reset();
    ASSERT_TRUE(scratch_.make("pcboard-test-"));
    dir_ = scratch_.path();
  }
  void TearDown() override {
    reset_whole_kit_for_test();
    platform_dos_files_reset();
    scratch_.remove();
  }

  std::string path(std::string_view name) const { return (dir_ / name).string(); }

  void write_file(std::string_view name, std::string_view bytes) const {
    write_host_file(path(name), bytes);
  }
  std::string read_file(std::string_view name) const { return read_host_file(path(name)); }

  // A PCBoard text file of `count` lines; line n (from 1) is lines[n] or empty.
  static std::string numbered_lines(const std::map<int, std::string>& lines, int count) {
    std::string s;
    for (int n = 1; n <= count; ++n) {
      auto it = lines.find(n);
      s += (it == lines.end() ? std::string() : it->second) + "\r\n";
    }
    return s;
  }

 private:
  ScratchDir scratch_;
  std::filesystem::path dir_;
};

}  // namespace lintel
