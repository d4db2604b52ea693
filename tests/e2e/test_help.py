"""Help at the More prompt: a caller reading a long story answers "?", walks the LTLMORE help
file that the board ships through its topics and subtopics, comes back to the More prompt and
reads on."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402

MENU_PROMPT = "What would you like to do?"
MORE = "(60 left) More: (Enter) or (Y)es, (N)o, (NS)non-stop?"
PAUSE = "Press (Enter) to continue:"
# The introduction of LTLMORE, with the topics it offers.
INTRO = ["The More prompt stops long output after each screenful.",
         "Type a topic for more about an answer, or press (Enter) to go back:",
         "  ENTER  NO  NONSTOP  F  COMMANDS"]
TOPIC_PROMPT = "Topic: (Enter)=none?"
COMMANDS_TEXT = ["Any other answer stops the output and is taken as the answer to the next",
                 "question, so you can type a menu letter straight away.",
                 "Subtopic: TYPEAHEAD"]
COMMANDS_PROMPT = "[COMMANDS] Subtopic: (Enter)=none?"
TYPEAHEAD_TEXT = "Answers can be stacked, separated by blanks or ';': R;2 reads story 2."
TYPEAHEAD_PROMPT = "[COMMANDS TYPEAHEAD] Subtopic: (Enter)=none?"
NONSTOP_TEXT = "NS shows the rest of this text without stopping again; on this board C does too."
NONSTOP_PROMPT = "[NONSTOP] Subtopic: (Enter)=none?"
SORRY = "Sorry, help topic not available."
# A sample caller of the board: security level 20, page length 23, not an expert.
CALLER = "JOHN DOE"
PAGE = 23
STORY_LINES = 60


def story_line(n):
    return "Line %02d of the story" % n


class HelpTest(unittest.TestCase):

    def setUp(self):
        if not harness.board_tool():
            self.skipTest("the board stand-in (YARNLOOM_BOARD_BIN) is not built")
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        record = story_files.story_record(title="Long", display_file_name="STORY1.TXT",
                                          author="Mary Smith", last_update="04-01-91",
                                          last_addition_by="John Doe", start_date="01-02-91")
        story_files.write_stories(self.board.dir, {1: record})
        story_files.write_story_text(self.board.dir, "STORY1.TXT",
                                     [story_line(n) for n in range(1, STORY_LINES + 1)])

    # Helpers ----------------------------------------------------------------------------

    def start_reading(self):
        """A call of the sample caller through the board stand-in, reading the long story;
        returns the door at the first More prompt and the story line shown above it."""
        door = harness.run_call(self.board, CALLER)
        self.addCleanup(door.close)
        door.wait_for_text(MENU_PROMPT)
        door.send("r\r")
        door.wait_for_text("Number of story to read")
        door.send("1\r")
        door.wait_for_text(MORE)
        shown = self.line_above(door, MORE)
        self.assertGreater(shown, 0, "a story line stands above the More prompt")
        self.assertIsNone(door.find_text(story_line(shown + 1)))
        return door, shown

    def row_of(self, door, text):
        where = door.find_text(text)
        return where[0] if where else -1

    def line_above(self, door, text):
        """The number of the story line right above the newest row holding text, or 0."""
        row = self.row_of(door, text)
        if row < 1 or not door.row_text(row - 1).startswith("Line "):
            return 0
        return int(door.row_text(row - 1).split()[1])

    def answer(self, door, answer, expected):
        """Answers the prompt on the last row of the caller window and waits until the next
        prompt, holding expected, stands on the last row; returns that row."""
        door.send(answer + "\r")
        door.wait_until(lambda: expected in door.row_text(self.last_row(door)),
                        what="%r after the answer %r" % (expected, answer))
        return self.last_row(door)

    def last_row(self, door):
        """The lowest row of the caller window (above the two status rows) that holds text."""
        rows = [r for r in range(door.screen.lines - 2) if door.row_text(r)]
        return rows[-1] if rows else -1

    def rows(self, door, first, end):
        return [door.row_text(r) for r in range(first, end)]

    def read_to_the_end(self, door, shown):
        """Enter at every further More prompt; each page is a full one that goes on where the
        last stopped, and the pause follows the last line."""
        while shown + PAGE < STORY_LINES:
            door.send("\r")
            door.wait_until(lambda: self.line_above(door, MORE) > shown,
                            what="the next page after line %d" % shown)
            self.assertEqual(self.line_above(door, MORE), shown + PAGE)
            shown += PAGE
        door.send("\r")
        pause_row, _ = door.wait_for_text(PAUSE)
        self.assertEqual(door.row_text(pause_row - 2), story_line(STORY_LINES))
        self.answer(door, "", MENU_PROMPT)
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

    # The walk ---------------------------------------------------------------------------

    def test_question_mark_walks_topics_and_subtopics_then_the_story_goes_on(self):
        door, shown = self.start_reading()

        # "?": the answer's line gives way to the introduction and its topics.
        topic_row = self.answer(door, "?", TOPIC_PROMPT)
        intro_row = topic_row - len(INTRO)
        self.assertEqual(self.rows(door, intro_row, topic_row), INTRO)
        self.assertEqual(door.row_text(intro_row - 1), story_line(shown),
                         "the More prompt was erased and the help took its row")
        self.assertIsNone(door.find_text("More:"))
        door.assert_colour(intro_row, "The More prompt", "yellow", bold=True)
        door.assert_colour(topic_row, "Topic:", "yellow", bold=True)
        door.assert_colour(topic_row, "(Enter)=none?", "green", bold=True)

        # A topic: its text only (the sections before it are passed over), then the
        # question for its subtopics.
        commands_row = self.answer(door, "commands", COMMANDS_PROMPT)
        asked = self.row_of(door, TOPIC_PROMPT + " commands")
        self.assertEqual(self.rows(door, asked + 1, commands_row), [""] + COMMANDS_TEXT)
        self.assertIsNone(door.find_text("N or NO stops the output"))
        door.assert_colour(commands_row, "[COMMANDS] Subtopic:", "yellow", bold=True)

        # A subtopic of it.
        typeahead_row = self.answer(door, "typeahead", TYPEAHEAD_PROMPT)
        asked = self.row_of(door, COMMANDS_PROMPT + " typeahead")
        self.assertEqual(self.rows(door, asked + 1, typeahead_row), ["", TYPEAHEAD_TEXT])
        door.assert_colour(typeahead_row - 1, "R;2", "green", bold=True)

        # Enter goes back to the More prompt, and the story goes on where it stopped.
        more_row = self.answer(door, "", MORE)
        self.assertEqual(self.rows(door, more_row - 2, more_row), [TYPEAHEAD_PROMPT, ""])
        self.read_to_the_end(door, shown)

    def test_a_topic_typed_with_the_question_mark_is_shown_at_once(self):
        door, shown = self.start_reading()

        # "? commands": the help starts at the topic, with no introduction and no Topic:.
        commands_row = self.answer(door, "? commands", COMMANDS_PROMPT)
        text_row = commands_row - len(COMMANDS_TEXT)
        self.assertEqual(self.rows(door, text_row - 2, commands_row),
                         [story_line(shown), ""] + COMMANDS_TEXT)
        self.assertIsNone(door.find_text(INTRO[0]))
        self.assertIsNone(door.find_text("Topic: (Enter)"))

        # Back at the More prompt, "? nosuch" finds nothing and shows the introduction.
        self.answer(door, "", MORE)
        topic_row = self.answer(door, "? nosuch", TOPIC_PROMPT)
        self.assertEqual(self.rows(door, topic_row - len(INTRO) - 1, topic_row),
                         [SORRY] + INTRO)
        self.answer(door, "", MORE)
        self.read_to_the_end(door, shown)

    def test_what_the_nonstop_topic_promises_is_what_ns_and_c_do(self):
        for answer in ("ns", "c"):
            with self.subTest(answer=answer):
                door, shown = self.start_reading()
                self.answer(door, "? nonstop", NONSTOP_PROMPT)
                self.assertIsNotNone(door.find_text(NONSTOP_TEXT))
                self.answer(door, "", MORE)
                # The rest of the story, then its pause: no More prompt on the way.
                door.send(answer + "\r")
                pause_row, _ = door.wait_for_text(PAUSE)
                self.assertEqual(door.row_text(pause_row - 2), story_line(STORY_LINES))
                self.assertIsNone(door.find_text("More:"))
                self.answer(door, "", MENU_PROMPT)
                door.send("q\r")
                self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
