// A fresh kit for each console test: a headless virtual screen, a scripted
// local keyboard, the fake clock, and a record of every byte the console sent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kit/board/pcboard_dat.h"
#include "kit/console/debug_capture.h"
#include "kit/console/output.h"
#include "kit/line/sysop_screen.h"
#include "platform/dos/dos_files.h"
#include "platform/screen/text_screen.h"
#include "platform/time/clock.h"
#include "platform/time/timeslice.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

class ConsoleFixture : public ::testing::Test {
 public:
  static std::string& sent() {
    static std::string bytes;
    return bytes;
  }

 protected:
  void SetUp() override {
    platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
    fresh();
    typist().clear();
    platform_add_before_wait(&type_next_batch);
  }
  // A fresh kit; also for each case of a table.
  static void fresh() {
    reset_whole_kit_for_test();
    sent().clear();
    // The debug capture file sees every byte of every text, ahead of the
    // local screen's rules, so it stands for what reaches the caller.
    set_debug_capture_tap(&capture);
    local_bytes().clear();
    platform_set_stdout_writer(&capture_local);
    // A test whose scripted keys run out ends its wait instead of hanging.
    board_config.keyboard_timeout = 10;
  }
  void TearDown() override {
    platform_remove_before_wait(&type_next_batch);
    set_debug_capture_tap(nullptr);
    platform_set_stdout_writer(nullptr);
    reset_whole_kit_for_test();
    platform_clock_use_host();
  }

  // What the local screen was given (through the standard output).
  static std::string& local_bytes() {
    static std::string bytes;
    return bytes;
  }
  static void capture_local(std::string_view bytes) {
    local_bytes() += bytes;
    con_write(bytes);
  }
  static bool capture(std::string_view bytes) {
    sent() += bytes;
    return true;
  }
  // What was sent since the last call.
  static std::string take_sent() {
    std::string s = sent();
    sent().clear();
    return s;
  }
  static void type(std::string_view keys) { platform_screen_push_keys(keys); }
  // Keys typed the way a person types: each batch only once the program waits
  // for a key, so output in between sees none of them.
  static void type_when_waiting(std::vector<std::string> batches) {
    typist().assign(batches.rbegin(), batches.rend());
  }

 private:
  static std::vector<std::string>& typist() {
    static std::vector<std::string> batches;  // the next batch last
    return batches;
  }
  static void type_next_batch() {
    if (typist().empty()) return;
    platform_screen_push_keys(typist().back());
    typist().pop_back();
  }
};

}  // namespace lintel
