/*
 * Ties the record write to the text append by passing it as the callback of append_addition.
 */
#include "story/save_with_record.h"

#include "story/save_additions.h"
#include "story/story_list.h"

namespace yarnloom {

bool save_with_record(RecordFile& file, std::uint8_t n, const StoryRecord& record,
                      std::string_view story_file_name) {
  bool appended = false;
  RecordResult written = RecordResult::failed;
  bool saved = append_addition(story_file_name, [&] {
    appended = true;
    written = put_story_record(file, n, record);
    return written == RecordResult::done;
  });
  release_story_record(file);
  record_close(file);
  // The callback sets appended, so a failure with it set came after the text was written; without
  // it, the append itself failed.
  if (appended && !saved) {
    story_written(file, written);  // tells the caller why the record was not written
  } else if (!saved) {
    report_failed_save();
  }
  return saved;
}

}  // namespace yarnloom
