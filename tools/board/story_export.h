// `export DIR OUT`: the board's active stories as static HTML pages, for a web server or a
// file share: an index in the story list's order and one page per story.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace yarnloom_board {

// One addition of a story text: its "Additions made by: ..." line and the lines under it.
struct StoryAddition {
  std::string heading;  // CP437, as in the file; empty for lines before any separator
  std::vector<std::string> lines;
};

// The additions of a story text file's bytes (CR LF or LF lines, up to an end-of-file mark).
std::vector<StoryAddition> additions_of(std::string_view text);

// The text as it stood before an append that a roll-back note beside it describes: a save
// still running, or one that died, is not shown half-written. The text itself when the note
// is not a whole note.
std::string text_before_append(std::string_view text, std::string_view note);

// Writes OUT/index.html and OUT/story-N.html (N the story's number) for the board whose door
// directory is door_dir; rewrites only the pages whose bytes change and removes the pages of
// stories no longer active. Returns 0, or 1 after a message.
int export_stories(const std::filesystem::path& door_dir, const std::filesystem::path& out);

}  // namespace yarnloom_board
