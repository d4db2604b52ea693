#include "story/story_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/host_files_test_support.h"
#include "story/story_list.h"
#include "story/story_test_fixture.h"

namespace yarnloom {

namespace {

// A record as another program would have written it, byte by byte.
std::string raw_record() {
  std::string b(kStoryRecordSize, '\0');
  auto put = [&](std::size_t at, const std::string& text) {
    b[at] = static_cast<char>(text.size());
    b.replace(at + 1, text.size(), text);
  };
  put(0, "C:\\STORIES\\STORY7.TXT");
  put(36, std::string(50, 'T'));
  put(87, "Mary Smith");
  put(113, "04-01-91");
  put(122, "John Doe");
  b[148] = 5;
  put(149, "12-24-90");
  return b;
}

using StoryRecordFileTest = StoryFixture;

// Read from the story list and written back by the door's own reader and writer.
TEST_F(StoryRecordFileTest, FieldsLieWhereTheFileHasThem) {
  std::string bytes = raw_record();
  write_file("STORIES.DAT", bytes);
  StoryRecord r;
  ASSERT_TRUE(load_story(1, r));
  EXPECT_EQ(r.display_file_name.view(), "C:\\STORIES\\STORY7.TXT");
  EXPECT_EQ(r.title.view(), std::string(50, 'T'));
  EXPECT_EQ(r.author.view(), "Mary Smith");
  EXPECT_EQ(r.last_update.view(), "04-01-91");
  EXPECT_EQ(r.last_addition_by.view(), "John Doe");
  EXPECT_TRUE(story_is_active(r));  // any value but 0
  EXPECT_EQ(r.start_date.view(), "12-24-90");

  // And back: the record goes out as the same 158 bytes.
  RecordFile file;
  ASSERT_TRUE(open_list_file(file));
  ASSERT_TRUE(write_story_record(file, 2, r));
  record_close(file);
  EXPECT_EQ(read_host_file(dir_ / "STORIES.DAT"), bytes + bytes);
}

TEST(StoryRecordTest, LengthBytesBeyondTheirFieldsAreCutToTheField) {
  std::string ones(kStoryRecordSize, '\xFF');
  StoryRecord r;
  std::memcpy(&r, ones.data(), sizeof r);
  cut_story_fields(r);
  EXPECT_EQ(r.display_file_name.size(), 35u);
  EXPECT_EQ(r.title.size(), 50u);
  EXPECT_EQ(r.author.size(), 25u);
  EXPECT_EQ(r.last_update.size(), 8u);
  EXPECT_EQ(r.last_addition_by.size(), 25u);
  EXPECT_EQ(r.start_date.size(), 8u);
  EXPECT_EQ(r.active, 0xFF);  // not a length: left as it is

  // Lengths that fit are kept.
  StoryRecord fits;
  fits.title = "Short";
  cut_story_fields(fits);
  EXPECT_EQ(fits.title.view(), "Short");
}

}  // namespace

}  // namespace yarnloom
