// Test support for start-up, errors and closing: a fresh kit in an empty current directory
// with a fake clock, a small board to start against, and a way to see, after a death test,
// what the program wrote to its standard output and the local screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kit/board/pcboard_sys.h"
#include "kit/call/startup.h"
#include "kit/line/sysop_screen.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/host_files_test_support.h"
#include "platform/dos/runtime.h"
#include "platform/time/clock.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace lifecycle_test {

inline std::string read_file(const std::filesystem::path& path) {
  return read_host_file(path);
}

// Makes the file's directory first.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path().empty() ? "." : path.parent_path());
  write_host_file(path, bytes);
}

// A USERS record of 400 bytes: blank texts, the name, a city, zero numbers.
inline std::string users_record(std::string_view name, std::string_view city,
                                std::uint8_t scratch_number = 0) {
  std::string r(400, '\0');
  std::string blank25(25, ' ');
  r.replace(0, 25, blank25);
  r.replace(0, name.size(), name);
  r.replace(25, 24, std::string(24, ' '));
  r.replace(25, city.size(), city);
  r[394] = static_cast<char>(scratch_number);
  return r;
}

// PCBOARD.DAT with the lines the kit reads; every other line empty.
struct BoardLines {
  bool local_graphics = false;
  bool networked = false;
  std::string node = "1";
  std::string users_path = "BOARD\\USERS";
  std::string archive = ".ZIP";
};

inline std::string pcboard_dat(const BoardLines& b) {
  std::vector<std::string> lines(130);
  lines[1] = "PCBOARD.DAT version 14.0";  // "14" at characters 21 and 22
  lines[2] = "THE SYSOP";
  lines[5] = b.local_graphics ? "-1" : " 0";
  lines[29] = b.users_path;
  lines[30] = "BOARD\\CALLER";
  lines[52] = "NONE";
  lines[90] = b.networked ? "-1" : " 0";
  lines[91] = b.node;
  lines[94] = "YARNLOOM TEST BOARD";
  lines[96] = b.archive;
  lines[110] = "37";
  lines[111] = "0";
  std::string out;
  for (std::size_t i = 1; i < lines.size(); ++i) out += lines[i] + "\r\n";
  return out;
}

// A PCBOARD.SYS for a remote caller on line.
inline std::string pcboard_sys_file(std::string_view full_name, std::uint16_t record_number) {
  std::string b(144, ' ');
  b.replace(0, 8, "-1 0 0 0");
  b[11] = 'N';
  b.replace(13, 5, "2400 ");
  b.replace(18, 5, "2400 ");
  b[23] = static_cast<char>(record_number & 0xFF);
  b[24] = static_cast<char>(record_number >> 8);
  b.replace(25, 4, "JOHN");
  b.replace(84, full_name.size(), full_name);
  b[142] = 0;
  b[143] = 0;
  return b;
}

// Captures what the program writes to its standard output (DOS handle 1: the local screen),
// and prints it to standard error when the program ends, so a death test can match it
// between "[stdout]" and "[end]": CR LF shows as a line end, a bell as <BEL>.
inline std::string& captured_stdout() {
  static std::string bytes;
  return bytes;
}
inline ExitProc& next_exit_proc() {
  static ExitProc proc = nullptr;
  return proc;
}
inline void print_capture_at_exit() {
  runtime_exit.exit_proc = next_exit_proc();
  std::string shown;
  for (char c : captured_stdout()) {
    if (c == '\a') {
      shown += "<BEL>";
    } else if (c != '\r') {
      shown += c;
    }
  }
  std::fprintf(stderr, "[stdout]%s[end]\n", shown.c_str());
}
// REQUIRES: called before install_error_hooks, so the kit's hook runs first.
inline void capture_output_until_exit() {
  captured_stdout().clear();
  platform_set_stdout_writer([](std::string_view bytes) { captured_stdout().append(bytes); });
  next_exit_proc() = runtime_exit.exit_proc;
  runtime_exit.exit_proc = print_capture_at_exit;
}

// A fresh kit in a new, empty current directory, on 04-01-91 at 14:00 by the fake clock.
class LifecycleTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.make_current("lifecycle-"));
    platform_dos_files_reset();
    platform_dos_memory_reset();
    platform_clock_set_fake(1991, 4, 1, 14, 0, 0);
    reset_whole_kit_for_test();
    runtime_exit = RuntimeExit{};
  }
  void TearDown() override {
    reset_whole_kit_for_test();
    runtime_exit = RuntimeExit{};
    platform_set_stdout_writer(nullptr);
    platform_clock_use_host();
    scratch_.remove();
  }

  // The program's parameters, then the kit's defaults, as the door's main starts.
  static void start_with(std::vector<const char*> words) {
    set_program_parameters(static_cast<int>(words.size()), words.data());
    kit_defaults();
  }

  // A board in BOARD\: PCBOARD.DAT and a USERS file with the given records.
  static void make_board(const BoardLines& lines, const std::vector<std::string>& users) {
    write_file("BOARD/PCBOARD.DAT", pcboard_dat(lines));
    std::string all;
    for (const std::string& r : users) all += r;
    write_file("BOARD/USERS", all);
  }

  ScratchDir scratch_;
};

}  // namespace lifecycle_test

}  // namespace lintel
