// A message entry test: a story test whose caller answers from scripted keys, with the
// message buffer and the story text file STORY0 to look at afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/host_files_test_support.h"
#include "story/message_buffer.h"
#include "story/story_test_fixture.h"

namespace yarnloom {

class MessageEntryFixture : public StoryFixture {
 protected:
  void SetUp() override {
    StoryFixture::SetUp();
    story_settings.max_lines = 20;
  }
  void TearDown() override {
    free_message_buffer();
    ::unsetenv("LTL_DISK_LIMIT");
    StoryFixture::TearDown();
  }

  // A buffer as message entry leaves it before a menu command: lines 1 up, recounted.
  static void fill_buffer(const std::vector<std::string>& lines) {
    allocate_message_buffer();
    message_buffer.max_lines = story_settings.max_lines;
    for (std::size_t i = 0; i < lines.size(); ++i) message_buffer.lines[i + 1] = lines[i];
    message_buffer.line_count = recount_message_lines();
  }
  static std::vector<std::string> buffer_lines() {
    std::vector<std::string> lines;
    for (int i = 1; i <= message_buffer.max_lines; ++i)
      lines.push_back(message_buffer.lines[i].str());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  bool story_exists() const { return std::filesystem::exists(dir_ / "STORY0"); }
  std::string story_bytes() const { return read_host_file(dir_ / "STORY0"); }

  // One addition as save_additions writes it for JOHN DOE on the fixture's date.
  static std::string addition(const std::vector<std::string>& lines) {
    std::string bytes = "(" + std::string(70, '-') + ")\r\n";
    bytes += "Additions made by: JOHN DOE on 040191\r\n\r\n";
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes + "\r\n";
  }
};

}  // namespace yarnloom
