// A console test (see ConsoleFixture) in a scratch directory of its own which is also the
// current directory (the kit and the door name some of their files without a directory),
// with fresh DOS files and a fresh DOS memory arena.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kit/console/console_test_fixture.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/host_files_test_support.h"

namespace lintel {

class ScratchConsoleFixture : public ConsoleFixture {
 protected:
  // stem: the start of the scratch directory's name.
  explicit ScratchConsoleFixture(std::string_view stem) : stem_(stem) {}

  void SetUp() override {
    ConsoleFixture::SetUp();
    ASSERT_TRUE(scratch_.make_current(stem_));
    dir_ = scratch_.path();
    platform_dos_files_reset();
    platform_dos_memory_reset();
  }
  void TearDown() override {
    scratch_.remove();
    platform_dos_files_reset();
    platform_dos_memory_reset();
    ConsoleFixture::TearDown();
  }

  void write_file(std::string_view name, std::string_view bytes) const {
    write_host_file(dir_ / name, bytes);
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

 private:
  std::string stem_;
  ScratchDir scratch_;
};

}  // namespace lintel
