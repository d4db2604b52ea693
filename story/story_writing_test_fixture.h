// A story writing test: a message entry test that also reads the story list back record by
// record, and can let another node act on the list while the caller is at a prompt.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/files/record_file.h"
#include "platform/dos/host_files_test_support.h"
#include "platform/time/timeslice.h"
#include "story/message_entry_test_fixture.h"

namespace yarnloom {

using namespace lintel;

class StoryWritingFixture : public MessageEntryFixture {
 protected:
  void SetUp() override {
    MessageEntryFixture::SetUp();
    story_settings.story_limit = 10;
    platform_add_before_wait(&other_node_step);
  }
  void TearDown() override {
    platform_remove_before_wait(&other_node_step);
    other_node() = {};
    MessageEntryFixture::TearDown();
  }

  static StoryRecord named(std::string_view title, std::string_view file_name, bool active = true) {
    StoryRecord r = story(title, active);
    r.display_file_name = file_name;
    return r;
  }
  // The story that the addition tests add to.
  static StoryRecord tale() { return named("A tale", "story0"); }
  // Lock waits end after three clock ticks, so a held record is soon busy.
  static void short_lock_waits() {
    record_file_layer_state.lock_spin_attempts = 1;
    record_file_layer_state.lock_wait_ms = 3 * 55;
  }

  std::vector<StoryRecord> records_on_disk() const {
    std::string bytes = read_host_file(dir_ / "STORIES.DAT");
    std::vector<StoryRecord> records(bytes.size() / kStoryRecordSize);
    for (std::size_t i = 0; i < records.size(); ++i)
      std::memcpy(&records[i], bytes.data() + i * kStoryRecordSize, kStoryRecordSize);
    return records;
  }
  bool file_exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
  std::string file_bytes(const std::string& name) const { return read_host_file(dir_ / name); }

  // Another node's step, taken once, when the door first waits for a key after cue was sent.
  static void when_shown(std::string cue, std::function<void()> step) {
    other_node() = {std::move(cue), std::move(step)};
  }
  // Another node writes story n of the list through a handle of its own.
  static void other_node_writes(int n, const StoryRecord& record) {
    DosResult opened = platform_dos_open("STORIES.DAT", kDosAccessReadWrite | kDosShareDenyNone);
    ASSERT_TRUE(opened.ok());
    int handle = static_cast<int>(opened.value);
    platform_dos_seek(handle, (n - 1) * kStoryRecordSize, kDosSeekFromStart);
    EXPECT_EQ(platform_dos_write(handle, &record, kStoryRecordSize).value, kStoryRecordSize);
    platform_dos_close(handle);
  }

 private:
  struct Step {
    std::string cue;
    std::function<void()> run;
  };
  static Step& other_node() {
    static Step step;
    return step;
  }
  static void other_node_step() {
    Step& step = other_node();
    if (!step.run || sent().find(step.cue) == std::string::npos) return;
    std::function<void()> run = std::move(step.run);
    step = {};
    run();
  }
};

}  // namespace yarnloom
