"""First dialogues: the title and the main menu in LOCAL mode, on the sysop's screen."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

PROMPT = "What would you like to do?"
MENU_HEAD = "Select an option from the list below:"
COMMAND_LINES = ["  (A)dd to a story", "  (B)egin a new story", "  (I)nformation on story",
                 "  (L)ist stories", "  (Q)uit to PCBoard", "  (R)ead a story"]
DELETE_LINE = "* (D)elete a story"


class MenuTest(unittest.TestCase):

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)

    def start(self, *extra):
        door = harness.run_local(self.board, *extra)
        self.addCleanup(door.close)
        door.wait_for_text(PROMPT)
        return door

    def newest_prompt_row(self, door):
        return door.find_text(PROMPT)[0]

    def expected_menu(self, door):
        """The rows of one menu round, from the blank line before the head to the blank line
        before the prompt; the D line only shows for the story door's sysop."""
        lines = COMMAND_LINES
        if door.find_text(DELETE_LINE):
            lines = COMMAND_LINES[:2] + [DELETE_LINE] + COMMAND_LINES[2:]
        return ["", MENU_HEAD, ""] + lines + [""]

    def answer_and_expect_redraw(self, door, answer):
        """Types the answer and waits until the menu stands again, right below it, unchanged."""
        menu = self.expected_menu(door)
        door.send(answer + "\r")
        answered = PROMPT + (" " + answer if answer else "")

        def redrawn():
            row = self.newest_prompt_row(door)
            first = row - len(menu) - 1
            return (door.row_text(row) == PROMPT and first >= 0
                    and door.row_text(first) == answered
                    and [door.row_text(r) for r in range(first + 1, row)] == menu)

        # The rows between the answer and the new prompt are the menu and nothing else.
        door.wait_until(redrawn, what="the menu redrawn after %r" % answer)

    def test_title_menu_and_prompt_colours(self):
        door = self.start()
        row, col = door.wait_for_text("Yarnloom 1.0")
        door.assert_colour(row, "Yarnloom 1.0", "white", bold=True)
        # CP437 0xE1, the beta sign, follows the version at once.
        self.assertEqual(door.cell(row, col + len("Yarnloom 1.0")).data, "\u00df")
        support_row = row + 1
        self.assertTrue(door.row_text(support_row).strip(), "a support notice follows the title")
        door.assert_colour(support_row, door.row_text(support_row).strip(), "green", bold=True)

        head_row = door.find_text(MENU_HEAD)[0]
        door.assert_colour(head_row, MENU_HEAD, "yellow", bold=True)
        for line in COMMAND_LINES:
            line_row = door.find_text(line)[0]
            door.assert_colour(line_row, line.strip(), "cyan", bold=True)
        prompt_row = self.newest_prompt_row(door)
        door.assert_colour(prompt_row, PROMPT, "yellow", bold=True)

        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

    @unittest.skipUnless(harness.board_tool(), "the sample board's sysop needs the board tool")
    def test_story_sysop_sees_delete_with_a_red_asterisk(self):
        # Record 1 of the sample board, the LOCAL caller, has security level 110.
        door = self.start()
        row, col = door.wait_for_text(DELETE_LINE)
        door.assert_colour(row, "*", "red", bold=True)
        door.assert_colour(row, "(D)elete a story", "cyan", bold=True)
        self.assertEqual(col, 0)
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

    def test_unknown_letters_and_empty_answers_redraw_the_menu(self):
        door = self.start()
        for answer in ["x", "7", "", "Z"]:
            with self.subTest(answer=answer):
                self.answer_and_expect_redraw(door, answer)
        door.send("Q\r")
        self.assertEqual(door.wait_exit(), 0)

    def test_many_rounds_in_one_call(self):
        door = self.start()
        for _ in range(40):
            self.answer_and_expect_redraw(door, "")
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

    def test_lower_case_q_reloads_and_ends_with_code_0(self):
        door = self.start()
        door.send("q\r")
        row, _ = door.wait_for_text("Reloading the system, please wait ...")
        door.assert_colour(row, "Reloading the system, please wait ...", "white", bold=True)
        self.assertEqual(door.row_text(row - 1), "", "a line end comes before it")
        self.assertEqual(door.wait_exit(), 0)

    def test_missing_configuration_file_ends_with_code_1_and_shows_nothing(self):
        os.remove(self.board.config_path)
        door = harness.run_local(self.board)
        self.addCleanup(door.close)
        self.assertEqual(door.wait_exit(), 1)
        text = door.screen_text()
        self.assertNotIn("Yarnloom", text)
        self.assertNotIn("Reloading", text)
        self.assertNotIn(PROMPT, text)


if __name__ == "__main__":
    unittest.main()
