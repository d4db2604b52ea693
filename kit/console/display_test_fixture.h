// A console test in a scratch directory of its own, which is also the current directory
// (the kit names its help and translation files without a directory), with a fresh DOS
// memory arena, a caller with an hour left, and a keyboard time-out so that a test that
// types too few keys ends instead of waiting for ever.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "kit/console/console_test_fixture.h"
#include "kit/console/input.h"
#include "kit/lifecycle/pcboard_files.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"

class DisplayFixture : public ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    char pattern[] = "/tmp/kit_display_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    saved_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    platform_dos_files_reset();
    platform_dos_memory_reset();
    caller_defaults();
  }
  void TearDown() override {
    std::filesystem::current_path(saved_cwd_);
    std::filesystem::remove_all(dir_);
    platform_dos_files_reset();
    platform_dos_memory_reset();
    ConsoleFixture::TearDown();
  }

  // Page length 23, security level 10, 60 minutes left, a PCBoard start (mode letter '-').
  static void caller_defaults() {
    board_config.keyboard_timeout = 1;
    user_record.page_length = 23;
    call_info.effective_security = 10;
    call_info.mode_letter = '-';
    pcboard_sys.block.minutes_allowed.set_int16(60);
    pcboard_sys.block.logon_minutes.set_int16(12 * 60);
    pcboard_sys.block.time_adjustment.set_int16(0);
    pcboard_sys.block.conference_add_time.set_int16(0);
    pcboard_sys.block.credit_minutes.set_int16(0);
    pcboard_sys.block.minutes_left.set_int16(60);
  }

  void write_file(std::string_view name, std::string_view bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string path(std::string_view name) const { return (dir_ / name).string(); }

  // How often text occurs in s.
  static int count_of(std::string_view s, std::string_view text) {
    int n = 0;
    for (std::size_t at = s.find(text); at != std::string_view::npos; at = s.find(text, at + 1)) {
      ++n;
    }
    return n;
  }

  std::filesystem::path dir_;
  std::filesystem::path saved_cwd_;
};
