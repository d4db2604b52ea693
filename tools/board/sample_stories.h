// The demo board's stories: a few short ones, so that a new user's first L, I and R have
// something to show.
#pragma once

#include <string>
#include <vector>

namespace yarnloom_board {

struct SampleStoryFile {
  std::string name;   // the story text file, as the door names its own: "story" and a number
  std::string bytes;  // additions under their separators, CR LF lines
};

// The story list data file: one record per sample story, in the order of the text files.
std::string sample_story_list();
std::vector<SampleStoryFile> sample_story_texts();

}  // namespace yarnloom_board
