// Test support for the DOS file services: a fixture whose drive C: is a scratch directory of
// the test's own, with the disk's settings (LTL_NO_SHARE, LTL_DISK_LIMIT, LTL_FAULT_AT) unset
// and the services reset before and after.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos/dos_files.h"
#include "platform/dos/host_files_test_support.h"

class DosFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.make("dos_files_test_"));
    dir_ = scratch_.path();
    ::setenv("LTL_DRIVE_C", dir_.c_str(), 1);
    ::unsetenv("LTL_NO_SHARE");
    ::unsetenv("LTL_DISK_LIMIT");
    ::unsetenv("LTL_FAULT_AT");
    platform_dos_files_reset();
  }
  void TearDown() override {
    ::unsetenv("LTL_NO_SHARE");
    ::unsetenv("LTL_DISK_LIMIT");
    ::unsetenv("LTL_FAULT_AT");
    ::unsetenv("LTL_DRIVE_C");
    platform_dos_files_reset();
    platform_set_stdout_writer(nullptr);
    scratch_.remove();
  }

  int open_ok(std::string_view name, std::uint8_t mode) {
    DosResult r = platform_dos_open(name, mode);
    EXPECT_EQ(r.error, kDosOk) << name;
    return static_cast<int>(r.value);
  }
  std::string path(std::string_view rel) const { return (dir_ / rel).string(); }

  ScratchDir scratch_;
  std::filesystem::path dir_;
};
