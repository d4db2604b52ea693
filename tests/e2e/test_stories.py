"""Story browsing: the list (L), the information on a story (I) and reading a story (R), with
the story list data file and the story text files written into the test's own board."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402

MENU_PROMPT = "What would you like to do?"
HEADER = "(#)  Title                                               Last Update"
RULE = "---  " + "-" * 50 + "  " + "-" * 11
NO_STORIES = "Sorry, no active stories ... Try starting one of your own!"
INACTIVE = "Sorry, that story is inactive ..."
PAUSE = "Press (Enter) to continue:"
MORE = "More: (Enter) or (Y)es, (N)o, (NS)non-stop?"
DATE = "04-01-91"
# The LOCAL caller is the board's sysop: security level 110, page length 23.
LOCAL_NAME = "SYSOP"


def tale(title, text_file="STORY1.TXT", last_update=DATE, **fields):
    return story_files.story_record(title=title, display_file_name=text_file,
                                    author=fields.pop("author", "Mary Smith"),
                                    last_update=last_update,
                                    last_addition_by=fields.pop("last_addition_by", "John Doe"),
                                    start_date=fields.pop("start_date", "01-02-91"), **fields)


class StoriesTest(unittest.TestCase):

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)

    # Starting the door -------------------------------------------------------------------

    def start_local(self):
        door = harness.run_local(self.board)
        self.addCleanup(door.close)
        door.wait_for_text(MENU_PROMPT)
        return door

    def start_call(self, user):
        """A call of the named sample caller, run by the board stand-in as PCBoard would."""
        if not harness.board_tool():
            self.skipTest("the board stand-in (YARNLOOM_BOARD_BIN) is not built")
        door = harness.run_call(self.board, user)
        self.addCleanup(door.close)
        door.wait_for_text(MENU_PROMPT)
        return door

    def wait_for_menu(self, door):
        """Waits for a menu prompt still unanswered: an answered one from earlier in the call
        holds the same text and may still be on the screen."""
        door.wait_until(lambda: door.find_text(MENU_PROMPT) and
                        door.row_text(self.newest_row(door, MENU_PROMPT)) == MENU_PROMPT,
                        what="a new menu prompt")

    def quit(self, door):
        self.wait_for_menu(door)
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

    def write_stories(self, stories):
        story_files.write_stories(self.board.dir, stories)

    def newest_row(self, door, text):
        where = door.find_text(text)
        return where[0] if where else -1

    # The list ----------------------------------------------------------------------------

    def test_list_shows_numbers_titles_and_dates_in_their_columns(self):
        titles = {1: "The first tale", 9: "T" * 50, 10: "", 99: "Ninety-nine", 100: "Hundred"}
        self.write_stories({n: tale(title) for n, title in titles.items()})
        # A partial record at the end is no story, whatever its bytes say.
        with open(os.path.join(self.board.dir, "STORIES.DAT"), "ab") as f:
            f.write(b"\x01" * 157)
        door = self.start_local()
        door.send("l\r")
        door.wait_for_text("100  Hundred")

        header_row = self.newest_row(door, HEADER)
        self.assertEqual(door.row_text(header_row), HEADER)
        door.assert_colour(header_row, HEADER, "green", bold=True)
        self.assertEqual(door.row_text(header_row - 1), "", "a line end comes before the header")
        self.assertEqual(door.row_text(header_row + 1), RULE)
        door.assert_colour(header_row + 1, RULE, "white", bold=True)

        numbers = ["  1", "  9", " 10", " 99", "100"]
        for offset, (number, n) in enumerate(zip(numbers, sorted(titles))):
            row = header_row + 2 + offset
            line = door.row_text(row)
            with self.subTest(story=n):
                self.assertEqual(line[:3], number)
                self.assertEqual(line[5:55].rstrip(), titles[n])
                self.assertEqual(line[55:59], "    ")
                self.assertEqual(line[59:], DATE)
                door.assert_colour(row, line.strip(), "cyan", bold=True)
        # Nothing else was listed: the menu follows.
        self.assertEqual(door.row_text(header_row + 7), "")
        self.quit(door)

    def test_no_active_stories(self):
        self.write_stories({1: story_files.inactive_record(), 2: story_files.inactive_record()})
        door = self.start_local()
        door.send("l\r")
        row, _ = door.wait_for_text(NO_STORIES)
        door.assert_colour(row, NO_STORIES, "red", bold=True)
        self.assertEqual(door.row_text(row - 1), RULE)
        # Reading asks no number when there is nothing to read.
        door.send("r\r")
        answered = MENU_PROMPT + " r"
        door.wait_until(lambda: self.newest_row(door, MENU_PROMPT) >
                        self.newest_row(door, NO_STORIES) > self.newest_row(door, answered),
                        what="the list, then the menu again")
        self.assertIsNone(door.find_text("Number of story"))
        self.quit(door)

    def test_a_title_with_user_is_shown_with_each_callers_name(self):
        self.write_stories({3: tale("A gift for @USER@")})
        for user, name in [(None, LOCAL_NAME), ("MARY SMITH", "MARY SMITH")]:
            with self.subTest(caller=name):
                door = self.start_local() if user is None else self.start_call(user)
                door.send("l\r")
                row, col = door.wait_for_text("  3  A gift for " + name)
                self.assertEqual(col, 0)
                self.assertEqual(door.row_text(row)[59:], DATE, "the date keeps its column")
                self.quit(door)

    def test_escape_sequences_in_a_title_are_shown_as_text_and_move_nothing(self):
        title = "Tale\x1b[1;1HHACKED\x1b[2J\x1b[12;40H\x07\rX"
        self.write_stories({1: tale(title)})
        door = self.start_local()
        door.send("l\r")
        shown = "  1  Tale[1;1HHACKED[2J[12;40HX"
        row, col = door.wait_for_text(shown)
        self.assertEqual(col, 0)
        self.assertEqual(door.row_text(row), shown.ljust(55) + "    " + DATE)
        door.assert_colour(row, shown.strip(), "cyan", bold=True)
        # The list is where the door put it: under its header, nothing cleared or moved.
        self.assertEqual(door.row_text(row - 1), RULE)
        self.assertEqual(door.row_text(row - 2), HEADER)
        self.assertEqual([r for r in range(25) if door.row_text(r).startswith("HACKED")], [])
        self.assertTrue(door.find_text(MENU_PROMPT + " l"))
        self.quit(door)

    def test_a_story_text_that_once_kept_its_reader_is_read_to_the_end(self):
        self.write_stories({1: tale("Trap")})
        story_files.write_story_text(self.board.dir, "STORY1.TXT",
                                     ["$HELPFILE$", "Once upon a time\x1b[2J\x1b[H", "~~", "~",
                                      ":TOPIC", "The end. [$PLAY$]"])
        door = self.start_local()
        door.send("r\r")
        door.wait_for_text("Number of story to read")
        door.send("1\r")
        row, _ = door.wait_for_text(PAUSE)
        # Every line shown as written, less its control bytes and the host's directory.
        self.assertEqual([door.row_text(r) for r in range(row - 7, row)],
                         ["$HELPFILE$", "Once upon a time[2J[H", "~~", "~", ":TOPIC",
                          "The end. []", ""])
        self.assertIsNone(door.find_text("Topic:"))
        door.send("\r")
        self.quit(door)

    def test_overlong_length_bytes_are_cut_to_their_fields(self):
        record = tale("X" * 50, lengths={"title": 255, "last_update": 200})
        self.write_stories({1: record})
        door = self.start_local()
        door.send("l\r")
        row, _ = door.wait_for_text("  1  " + "X" * 50)
        self.assertEqual(door.row_text(row), "  1  " + "X" * 50 + "    " + DATE)
        self.quit(door)

    # Choosing a story --------------------------------------------------------------------

    def test_inactive_past_the_end_and_empty_answers(self):
        self.write_stories({1: tale("One"), 2: story_files.inactive_record(), 3: tale("Three")})
        door = self.start_local()
        door.send("i\r")
        prompt = "Number of story to view (Enter)=none?"
        door.wait_for_text(prompt)

        door.send("2\r")
        door.wait_for_text(INACTIVE)
        # The screen may be drawn while the list is still being written: wait for the prompt.
        door.wait_until(lambda: self.newest_row(door, prompt) > self.newest_row(door, INACTIVE),
                        what="the list and the prompt again after 2")
        row = self.newest_row(door, INACTIVE)
        door.assert_colour(row, INACTIVE, "red", bold=True)
        self.assertEqual(door.row_text(row - 1), prompt + " 2")
        self.assertEqual(door.row_text(row + 2), HEADER, "the list is shown again")

        def asked_again_after(answer):
            row = self.newest_row(door, prompt)
            answered = self.newest_row(door, prompt + " " + answer)
            return (answered >= 0 and row > answered and door.row_text(row) == prompt
                    and door.row_text(answered + 2) == HEADER)

        # A number past the end shows the list again with no message.
        door.send("200\r")
        door.wait_until(lambda: asked_again_after("200"), what="the list after 200")
        answered = self.newest_row(door, prompt + " 200")
        self.assertNotIn(INACTIVE, door.row_text(answered + 1))

        # An empty answer goes back to the menu.
        door.send("\r")
        door.wait_until(lambda: self.newest_row(door, MENU_PROMPT) > self.newest_row(door, prompt),
                        what="the menu after an empty answer")
        self.assertIsNone(door.find_text("Title           :"))
        self.quit(door)

    # Information -------------------------------------------------------------------------

    def info_lines(self, door):
        """Asks for story 2's information and returns its rows, from Title to the pause."""
        door.send("i\r")
        door.wait_for_text("Number of story to view")
        door.send("2\r")
        door.wait_for_text(PAUSE)
        first = self.newest_row(door, "Title           : ")
        pause = self.newest_row(door, PAUSE)
        self.assertEqual(door.row_text(first - 1), "", "a line end comes before the fields")
        return first, [door.row_text(r) for r in range(first, pause - 1)]

    def test_information_shows_the_display_file_to_level_110_only(self):
        record = tale("The long night", text_file="STORY2.TXT", author="Mary Smith",
                      last_update="03-31-91", last_addition_by="Eddie Expert",
                      start_date="12-24-90")
        self.write_stories({1: tale("One"), 2: record})
        five = ["Title           : The long night",
                "Author          : Mary Smith",
                "Last Update     : 03-31-91",
                "Start Date      : 12-24-90",
                "Last Addition By: Eddie Expert"]

        door = self.start_local()  # the sysop, level 110
        first, lines = self.info_lines(door)
        self.assertEqual(lines, five + ["Display File    : STORY2.TXT"])
        for offset in range(6):
            door.assert_colour(first + offset, lines[offset][:18].strip(), "yellow", bold=True)
            door.assert_colour(first + offset, lines[offset][18:], "cyan", bold=True)
        door.send("\r")
        self.quit(door)

        door = self.start_call("MARY SMITH")  # level 120
        _, lines = self.info_lines(door)
        self.assertEqual(lines, five)
        door.send("\r")
        self.quit(door)

    # Reading -----------------------------------------------------------------------------

    def read_long_story(self):
        """Starts reading a 60-line story; returns the door at its first More prompt."""
        self.write_stories({1: tale("Long")})
        story_files.write_story_text(self.board.dir, "STORY1.TXT",
                                     ["Line %02d of the story" % n for n in range(1, 61)])
        door = self.start_local()
        door.send("r\r")
        door.wait_for_text("Number of story to read")
        door.send("1\r")
        row, col = door.wait_for_text(MORE)
        # A local start shows no time left in front of the prompt.
        self.assertEqual(col, 0)
        return door

    def test_reading_stops_at_more_after_a_page(self):
        door = self.read_long_story()
        more_row = self.newest_row(door, MORE)
        last = door.row_text(more_row - 1)
        self.assertTrue(last.startswith("Line "), last)
        shown = int(last.split()[1])
        self.assertLessEqual(shown, 23, "no more than one page length before the prompt")
        self.assertGreater(shown, 15)
        self.assertIsNone(door.find_text("Line 60"))
        door.send("n\r")
        door.wait_for_text(PAUSE)
        door.send("\r")
        self.quit(door)

    def line_before_more(self, door):
        """The story line number just above the More prompt, or 0 while there is none."""
        row = self.newest_row(door, MORE)
        if row < 1 or not door.row_text(row - 1).startswith("Line "):
            return 0
        return int(door.row_text(row - 1).split()[1])

    def answer_every_more(self, answer):
        """Reads the long story giving the same answer at each More prompt; the prompts seen."""
        door = self.read_long_story()
        prompts = 1
        while True:
            shown = self.line_before_more(door)
            door.send(answer + "\r")
            door.wait_until(lambda: door.find_text(PAUSE) or self.line_before_more(door) > shown,
                            what="the next More prompt or the pause after %r" % answer)
            if door.find_text(PAUSE):
                return door, prompts
            prompts += 1

    def test_more_answers_yes_and_enter_show_the_next_page(self):
        for answer in ["Y", "yes", ""]:
            with self.subTest(answer=answer):
                door, prompts = self.answer_every_more(answer)
                self.assertEqual(prompts, 2, "60 lines at 23 a page")
                pause_row = self.newest_row(door, PAUSE)
                self.assertEqual(door.row_text(pause_row - 2), "Line 60 of the story")
                door.send("\r")
                self.quit(door)

    def test_more_answer_ns_shows_the_rest_without_prompts(self):
        door, prompts = self.answer_every_more("NS")
        self.assertEqual(prompts, 1)
        pause_row = self.newest_row(door, PAUSE)
        self.assertEqual(door.row_text(pause_row - 2), "Line 60 of the story")
        door.send("\r")
        self.quit(door)

    def test_more_answers_n_and_a_menu_letter_stop_the_story(self):
        for answer in ["N", "R"]:
            with self.subTest(answer=answer):
                door, prompts = self.answer_every_more(answer)
                self.assertEqual(prompts, 1)
                self.assertIsNone(door.find_text("Line 30"))
                self.assertIsNone(door.find_text("Line 60"))
                # The pause after the story drops a stacked letter: Enter brings the menu
                # back, and no story number is asked for.
                door.send("\r")
                self.wait_for_menu(door)
                self.assertLess(self.newest_row(door, "Number of story to read"),
                                self.newest_row(door, MENU_PROMPT))
                self.quit(door)

    def test_a_missing_story_text_file_shows_only_the_pause(self):
        self.write_stories({1: tale("Lost", text_file="GONE.TXT")})
        door = self.start_local()
        door.send("r\r")
        door.wait_for_text("Number of story to read")
        door.send("1\r")
        row, _ = door.wait_for_text(PAUSE)
        self.assertEqual(door.row_text(row - 1), "")
        self.assertEqual(door.row_text(row - 2), "Number of story to read (Enter)=none? 1")
        door.send("\r")
        self.quit(door)


if __name__ == "__main__":
    unittest.main()
