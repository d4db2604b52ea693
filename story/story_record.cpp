#include "story/story_record.h"

namespace yarnloom {

namespace {

template <std::size_t N>
void cut_to_field(Text<N>& field) {
  if (field.length > N) field.length = static_cast<std::uint8_t>(N);
}

}  // namespace

void cut_story_fields(StoryRecord& record) {
  cut_to_field(record.display_file_name);
  cut_to_field(record.title);
  cut_to_field(record.author);
  cut_to_field(record.last_update);
  cut_to_field(record.last_addition_by);
  cut_to_field(record.start_date);
}

}  // namespace yarnloom
