// The story list data file: the catalogue of story slots that every story command reads,
// shared by all nodes. Each command opens it when it needs it and closes it before it returns.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/files/record_file.h"
#include "story/story_record.h"

// Opens (or creates) the file named by story_settings.story_list_path. On failure the caller
// is told in red and pauses at "Press (Enter) to continue:"; the result is then false.
bool open_list_file(RecordFile& file);

// The number of story slots the door uses: whole records, at most 255 (the low 8 bits).
std::uint8_t story_slot_count(RecordFile& file);

// Story n (from 1) of an open file; the record is read under its lock. Past the end the record
// comes back all zero (inactive, empty fields); text lengths are cut to their fields.
void read_story_record(RecordFile& file, std::uint8_t n, StoryRecord& record);
// Writes story n of an open file, all 158 bytes as given.
void write_story_record(RecordFile& file, std::uint8_t n, const StoryRecord& record);

// Opens the file, reads story n and closes it again; false (with the open error shown) when
// the file cannot be opened.
bool load_story(std::uint8_t n, StoryRecord& record);

// Active stories in the file; 0 when it cannot be opened.
std::uint8_t count_active_stories();

// Shows the list and asks "Number of story to " + verb until the caller names an active story
// (its number is returned) or names none, or the call ends (0).
std::uint8_t select_story(std::string_view verb);
