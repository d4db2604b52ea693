/*
 * Repeats list, question and check until an active story is named or a reason to give up returns
 * 0.
 */
#include "story/select_story.h"

#include "kit/board/call_state.h"
#include "kit/console/colours.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "story/list_stories.h"
#include "story/story_list.h"

namespace yarnloom {

using namespace lintel;

std::uint8_t select_story(std::string_view verb) {
  Text<80> prompt = "Number of story to " + Text<60>(verb);
  // Asks again after every wrong number, as long as the caller keeps naming one.
  while (true) {
    if (!show_story_list()) return 0;
    std::uint8_t active = 0;
    if (!count_active_stories(active) || active == 0) return 0;

    newline();
    std::uint8_t n = 0;
    prompt_number(prompt, n);
    if (call_state.call_ended || n == 0) return 0;

    // Opened anew each round and closed before the answer is judged, so the file is not held open
    // during the question.
    RecordFile file;
    if (!open_list_file(file)) return 0;
    // A number past the last slot is not read: with 3 slots, 7 leads straight to the next round
    // without a message.
    bool known = n <= story_slot_count(file);
    StoryRecord record;
    bool read = !known || read_story_record(file, n, record);
    record_close(file);
    if (!read) return 0;

    if (known && story_is_active(record)) return n;
    if (known) send_line(colour_red() + "Sorry, that story is inactive ...");
  }
}

}  // namespace yarnloom
