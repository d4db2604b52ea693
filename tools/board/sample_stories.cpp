/*
 * Turns one built-in table of stories into the bytes of a story list and the bytes of each story's
 * text file. Both public functions walk the same table in the same order and take file names from
 * the same index, so the record at position i names the text at position i. Neither touches the
 * disk: they hand back bytes for the caller to use.
 */
#include "tools/board/sample_stories.h"

#include "story/story_record.h"

namespace yarnloom_board {

using namespace yarnloom;

namespace {

struct Addition {
  const char* by;    // the writer as the kit holds the name
  const char* date;  // MMDDYY
  std::vector<std::string> lines;
};

// The list record's facts are written out by hand, not worked out from the additions. A new
// addition therefore also needs last_update and last_addition_by changed: the 032891 addition by
// MARY SMITH pairs with 03-28-91 and Mary Smith.
struct SampleStory {
  const char* title;
  const char* author;  // capitalised, as in a record
  const char* start_date;
  const char* last_update;
  const char* last_addition_by;
  std::vector<Addition> additions;
};

std::vector<std::string> long_lines() {
  std::vector<std::string> lines = {
      "The rain began on a Tuesday and did not stop. By the end of the first week",
      "the river had climbed the steps of the mill, and by the end of the second",
      "the miller kept his ledgers on the top shelf and his boots by the bed.", ""};
  const char* days[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                        "Friday", "Saturday", "Sunday"};
  // The opening lines tell weeks 1 and 2, so the marks start at week 3: 5 weeks of 7 days give 35
  // lines, and the end of week 7 is the forty-ninth day of the closing line.
  for (int week = 3; week <= 7; ++week) {
    for (const char* day : days) {
      lines.push_back(std::string("Week ") + std::to_string(week) + ", " + day +
                      ": the water rose a finger's width, and the miller marked it.");
    }
  }
  lines.push_back("");
  lines.push_back("On the forty-ninth day the marks reached the ceiling, and it stopped.");
  return lines;
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<SampleStory>& sample_stories() {
  static const std::vector<SampleStory> stories = {
      {"The Lighthouse Keeper",
       "Sysop",
       "03-02-91",
       "03-28-91",
       "Mary Smith",
       {{"SYSOP",
         "030291",
         {"Every night for forty years old Tom climbed the hundred steps and lit",
          "the lamp. One night the lamp would not light."}},
        {"JOHN DOE",
         "031591",
         {"He tried the matches, then the flint, then the little electric spark the",
          "company had sent him. Nothing. Out on the water a bell was ringing."}},
        {"MARY SMITH",
         "032891",
         {"It was the bell of a ship that should not have been there: the Morning",
          "Star, lost with all hands the winter Tom first came to the light."}}}},
      {"Forty-Nine Days of Rain",
       "John Doe",
       "03-20-91",
       "03-20-91",
       "John Doe",
       {{"JOHN DOE", "032091", long_lines()}}},
      {"The Painted Door",
       "Mary Smith",
       "03-25-91",
       "03-25-91",
       "Mary Smith",
       {{"MARY SMITH",
         "032591",
         {"The door at the end of the lane was painted a different colour every",
          "morning. On Monday it was @X0Cred@X07, on Tuesday @X0Agreen@X07, and on",
          "Wednesday a $CYAN$blue$WHITE$ so deep that the children would not go near it.",
          "Write what colour it was on Thursday, @FIRST@."}}}},
  };
  return stories;
}

// Counts from 0: the first story is story0.
std::string story_file_name(std::size_t index) {
  return "story" + std::to_string(index);
}

}  // namespace

std::string sample_story_list() {
  std::string bytes;
  const std::vector<SampleStory>& stories = sample_stories();
  for (std::size_t i = 0; i < stories.size(); ++i) {
    const SampleStory& s = stories[i];
    StoryRecord r;
    r.display_file_name = story_file_name(i);
    r.title = s.title;
    r.author = s.author;
    r.last_update = s.last_update;
    r.last_addition_by = s.last_addition_by;
    r.active = 1;
    r.start_date = s.start_date;
    // The record goes in as its raw memory with nothing between records, so record i starts at i *
    // sizeof r.
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  return bytes;
}

std::vector<SampleStoryFile> sample_story_texts() {
  std::vector<SampleStoryFile> files;
  const std::vector<SampleStory>& stories = sample_stories();
  for (std::size_t i = 0; i < stories.size(); ++i) {
    std::string bytes;
    for (const Addition& a : stories[i].additions) {
      // 72 characters before the line end: 70 dashes and the two brackets.
      bytes += "(" + std::string(70, '-') + ")\r\n";
      bytes += std::string("Additions made by: ") + a.by + " on " + a.date + "\r\n\r\n";
      // An empty string in the lines comes out as a blank line, which is how a story gets its
      // paragraph breaks.
      for (const std::string& line : a.lines) bytes += line + "\r\n";
      bytes += "\r\n";
    }
    files.push_back({story_file_name(i), bytes});
  }
  return files;
}

}  // namespace yarnloom_board
