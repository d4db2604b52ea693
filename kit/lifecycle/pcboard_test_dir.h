// A scratch directory for the tests of PCBoard's files, removed again at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>

#include "kit/kit_state.h"
#include "platform/dos_files.h"

class PcboardFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_kit_state();
    platform_dos_files_reset();
    dir_ = std::filesystem::temp_directory_path() /
           ("pcboard-test-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    reset_kit_state();
    platform_dos_files_reset();
    std::filesystem::remove_all(dir_);
  }

  std::string path(std::string_view name) const { return (dir_ / name).string(); }

  void write_file(std::string_view name, std::string_view bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read_file(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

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
  std::filesystem::path dir_;
};
