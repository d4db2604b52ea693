// A story command test: a fresh kit and console in a scratch directory that is also the
// current directory (see ScratchConsoleFixture), holding the story list data file
// STORIES.DAT, with a caller whose page length keeps paging out of the way unless a test
// sets one.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "kit/board/pcboard_files.h"
#include "kit/console/input.h"
#include "kit/console/scratch_console_fixture.h"
#include "platform/dos/dos_files.h"
#include "story/door_config.h"
#include "story/story_record.h"

namespace yarnloom {

using namespace lintel;

class StoryFixture : public ScratchConsoleFixture {
 protected:
  StoryFixture() : ScratchConsoleFixture("story_test_") {}

  void SetUp() override {
    ScratchConsoleFixture::SetUp();
    caller_defaults();
  }
  void TearDown() override {
    for (int handle : holders_) platform_dos_close(handle);
    holders_.clear();
    ScratchConsoleFixture::TearDown();
    reset_story_settings();
  }

  // Another program (a backup, an editor, a hung node) holds stories first to last of the
  // story list, through a handle of its own, until it lets go or the test ends.
  int hold_stories(int first, int last) {
    DosResult opened = platform_dos_open("STORIES.DAT", kDosAccessReadWrite);
    EXPECT_TRUE(opened.ok());
    int handle = static_cast<int>(opened.value);
    EXPECT_EQ(platform_dos_lock(handle, story_offset(first), story_length(first, last), false),
              kDosOk);
    holders_.push_back(handle);
    return handle;
  }
  static void let_go(int handle, int first, int last) {
    EXPECT_EQ(platform_dos_lock(handle, story_offset(first), story_length(first, last), true),
              kDosOk);
  }
  static std::uint32_t story_offset(int n) {
    return static_cast<std::uint32_t>(n - 1) * kStoryRecordSize;
  }
  static std::uint32_t story_length(int first, int last) {
    return static_cast<std::uint32_t>(last - first + 1) * kStoryRecordSize;
  }

  // Also for each case of a table: the kit afresh, the files left as they are.
  static void fresh_caller() {
    fresh();
    caller_defaults();
  }

  static void caller_defaults() {
    reset_story_settings();
    story_settings.story_list_path = "STORIES.DAT";
    user_record.security = 20;
    user_record.page_length = 0;
    call_info.caller_name = "JOHN DOE";
    call_info.mode_letter = 'K';
    pcboard_sys.block.minutes_allowed.set_int16(60);
    pcboard_sys.block.logon_minutes.set_int16(12 * 60);
  }

  static StoryRecord story(std::string_view title, bool active = true,
                           std::string_view last_update = "03-31-91") {
    StoryRecord r;
    r.display_file_name = "STORY.TXT";
    r.title = title;
    r.author = "Mary Smith";
    r.last_update = last_update;
    r.last_addition_by = "John Doe";
    r.active = active ? 1 : 0;
    r.start_date = "01-02-91";
    return r;
  }
  static StoryRecord inactive() { return story("Gone", false); }

  static std::string bytes_of(const StoryRecord& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
  }
  // The story list: record n of the vector is story n + 1.
  void write_list(const std::vector<StoryRecord>& records, std::string_view tail = "") const {
    std::string bytes;
    for (const StoryRecord& r : records) bytes += bytes_of(r);
    write_file("STORIES.DAT", bytes + std::string(tail));
  }
  // Stories at the given numbers, every other slot inactive.
  void write_list_with(const std::vector<int>& numbers, std::string_view title = "A tale") const {
    int last = 0;
    for (int n : numbers) last = std::max(last, n);
    std::vector<StoryRecord> records(static_cast<std::size_t>(last), inactive());
    for (int n : numbers) records[static_cast<std::size_t>(n - 1)] = story(title);
    write_list(records);
  }

 private:
  std::vector<int> holders_;
};

}  // namespace yarnloom
