// The story list data file: the catalogue of story slots that every story command reads,
// shared by all nodes. Each command opens it when it needs it and closes it before it returns.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/files/record_file.h"
#include "story/story_record.h"

namespace yarnloom {

using namespace lintel;

// Opens (or creates) the file named by story_settings.story_list_path. On failure the caller
// is told in red and pauses at "Press (Enter) to continue:"; the result is then false.
bool open_list_file(RecordFile& file);

// For the commands that change stories (B, A, D), at their start: false, the caller told in
// red after a pause, when the list cannot be opened or only read (a read-only directory or
// mount, as for a reading-only node or during a backup).
bool story_list_can_be_changed();

// The number of story slots the door uses: whole records, at most 255 (the low 8 bits).
std::uint8_t story_slot_count(RecordFile& file);

// A record that could not be transferred is never taken for an empty one: the functions below
// then tell the caller in red (the story list is busy, or it could not be read or written),
// pause at "Press (Enter) to continue:" and answer false, and the command ends.

// Story n (from 1) of an open file; the record is read under its lock. Past the end the record
// comes back all zero (inactive, empty fields); text lengths are cut to their fields.
bool read_story_record(RecordFile& file, std::uint8_t n, StoryRecord& record);
// Writes story n of an open file, all 158 bytes as given, under its lock.
bool write_story_record(RecordFile& file, std::uint8_t n, const StoryRecord& record);
// The same write without a word to the caller, for a step that has other work to take back
// first when it fails; story_written then tells the caller (and lets go of a held story).
RecordResult put_story_record(RecordFile& file, std::uint8_t n, const StoryRecord& record);
bool story_written(RecordFile& file, RecordResult result);

// Holds story n's lock (record_hold) and reads it, so that what the command does next and its
// write back make one step for every other node; false when the story is busy or cannot be
// read (the caller has been told; nothing is held). While a story is held, a failed transfer
// lets it go before the caller is told, so that a pause never keeps other nodes waiting.
bool hold_story_record(RecordFile& file, std::uint8_t n, StoryRecord& record);
void release_story_record(RecordFile& file);

// Two nodes placing a new story at once would count the same stories and choose the same free
// slot. A placement is one step under the placement lock, held on the open file like a story
// (a record's length just past the last story slot, which no story transfer touches): only a
// placement turns an inactive slot active, so under it the count and the free slot stay true
// until the record is written. False when busy (the caller has been told; nothing is held).
bool hold_story_placement(RecordFile& file);

// Opens the file, reads story n and closes it again; false when the file cannot be opened or
// the record read (the caller has been told).
bool load_story(std::uint8_t n, StoryRecord& record);

// Counts the active stories in the file; false when it cannot be opened or a record read.
bool count_active_stories(std::uint8_t& active);
// The same count in an open file, and the first slot a new story may take: the first
// inactive one, else the one behind the last (256 when all 255 are active).
bool count_stories_in(RecordFile& file, std::uint8_t& active, unsigned& free_slot);

}  // namespace yarnloom
