"""Story writing: beginning a story (B), adding to it in both editors (A) and deleting it (D),
checked against the story text file byte for byte and the story record field by field; the
visual editor's screen read through pyte; two door processes on one story list; a door killed
in the middle of a save."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402
from door_texts import (ADD_TO, COMMAND_PROMPT, FULL_SCREEN, MENU_PROMPT,  # noqa: E402
                        SEPARATOR, TITLE_PROMPT)

DELETE = "Number of story to delete (Enter)=none?"
DELETED = "Sorry, that story has been deleted ..."
# The LOCAL caller is the board's sysop.
LOCAL_NAME = "SYSOP"

BOX = ["\u250c\u2500Visual Editor\u2500\u2510",
       "\u2502  Insert Mode  \u2502",
       "\u2502 (Ctrl-Z)=Help \u2502",
       "\u2514\u2500(Escape)=Exit\u2500\u2518"]
RULER = "   (" + "-" * 72 + ")"
FIRST_TEXT_ROW = 6  # row 7 of the screen


def addition(lines, name=LOCAL_NAME):
    text = SEPARATOR + b"\r\n"
    text += ("Additions made by: %s on %s" % (name, time.strftime("%m%d%y"))).encode()
    text += b"\r\n\r\n"
    for line in lines:
        text += line.encode("cp437") + b"\r\n"
    return text + b"\r\n"


def parse_record(raw):
    def text(offset):
        return raw[offset + 1:offset + 1 + raw[offset]].decode("cp437")
    return {"display_file_name": text(0), "title": text(36), "author": text(87),
            "last_update": text(113), "last_addition_by": text(122), "active": raw[148],
            "start_date": text(149)}


def read_records(board_dir):
    with open(os.path.join(board_dir, "STORIES.DAT"), "rb") as f:
        data = f.read()
    size = story_files.RECORD_SIZE
    return [parse_record(data[i:i + size]) for i in range(0, len(data) - size + 1, size)]


def old_story(title):
    return story_files.story_record(
        title=title, display_file_name="story0", author="Mary Smith", last_update="01-02-91",
        last_addition_by="Mary Smith", start_date="01-02-91")


class WritingTest(unittest.TestCase):

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        # An empty story list, without the demo board's sample stories.
        story_files.write_story_list(self.path("STORIES.DAT"), [])
        for name in os.listdir(self.board.dir):
            if name.lower().startswith("story") and name.upper() != "STORIES.DAT":
                os.remove(self.path(name))

    def path(self, name):
        return os.path.join(self.board.dir, name)

    def file_bytes(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def write_text(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def start_local(self):
        door = harness.run_local(self.board)
        self.addCleanup(door.close)
        door.wait_for_text(MENU_PROMPT)
        return door

    def answer(self, door, prompt, keys):
        """Waits until prompt is the newest thing on the screen and still unanswered, then
        types keys."""
        def unanswered():
            where = door.find_text(prompt)
            return bool(where) and door.row_text(where[0]).endswith(prompt)
        door.wait_until(unanswered, what="prompt %r" % prompt)
        door.send(keys)

    def quit(self, door):
        self.answer(door, MENU_PROMPT, "q\r")
        self.assertEqual(door.wait_exit(), 0)

    def enter_lines(self, door, command, lines):
        """From the main menu to the command prompt of message entry, with lines typed in the
        line editor; command is "b" plus a title, or "a" plus a story number."""
        self.answer(door, MENU_PROMPT, command[0] + "\r")
        self.answer(door, TITLE_PROMPT if command[0] == "b" else ADD_TO, command[1:] + "\r")
        self.answer(door, FULL_SCREEN, "n\r")
        door.wait_for_text(" 1:")
        door.send("".join(line + "\r" for line in lines) + "\r")
        self.answer(door, COMMAND_PROMPT, "")

    # The dialogue of one story, from its beginning to its deletion ------------------------

    def test_begin_add_in_both_editors_and_delete(self):
        door = self.start_local()
        today = time.strftime("%m-%d-%y")

        self.enter_lines(door, "bThe Mill", ["The mill wheel turned.", "It never stopped."])
        door.send("s\r")
        self.answer(door, MENU_PROMPT, "")
        first = addition(["The mill wheel turned.", "It never stopped."])
        self.assertEqual(self.file_bytes("story0"), first)
        self.assertEqual(read_records(self.board.dir), [{
            "display_file_name": "story0", "title": "The Mill", "author": "Sysop",
            "last_update": today, "last_addition_by": "Sysop", "active": 1,
            "start_date": today}])

        # An addition in the line editor.
        self.enter_lines(door, "a1", ["The miller slept."])
        door.send("s\r")
        second = addition(["The miller slept."])

        # An addition in the visual editor, moved about with VT100 cursor keys.
        self.answer(door, MENU_PROMPT, "a\r")
        self.answer(door, ADD_TO, "1\r")
        self.answer(door, FULL_SCREEN, "\r")
        door.wait_for_text(BOX[3])
        # The redraw ends with the cursor on line 1: read the screen only once it is whole.
        door.wait_until(lambda: door.row_text(FIRST_TEXT_ROW + 15) == "16:"
                        and (door.screen.cursor.y, door.screen.cursor.x) == (FIRST_TEXT_ROW, 4),
                        what="the editor drawn whole")
        for row, text in enumerate(BOX):
            self.assertEqual(door.row_text(row)[60:77], text)
        door.assert_colour(1, "Insert Mode", "white", bold=False)
        self.assertEqual(door.row_text(5), RULER)
        self.assertEqual(door.row_text(FIRST_TEXT_ROW), " 1:")
        door.assert_colour(FIRST_TEXT_ROW, "1:", "cyan")
        self.assertEqual(door.row_text(FIRST_TEXT_ROW + 15), "16:")
        self.assertEqual((door.screen.cursor.y, door.screen.cursor.x), (FIRST_TEXT_ROW, 4))

        door.send("Nightfall came.")
        door.wait_for_text(" 1: Nightfall came.", row=FIRST_TEXT_ROW)
        door.send("\x1b[D" * 5)  # onto the "c" of "came"
        door.wait_until(lambda: door.screen.cursor.x == 4 + 10, what="the cursor on the c")
        door.send("soon ")
        door.wait_for_text(" 1: Nightfall soon came.", row=FIRST_TEXT_ROW)
        door.send("\x1b[B")  # down to line 2
        door.wait_until(lambda: door.screen.cursor.y == FIRST_TEXT_ROW + 1,
                        what="the cursor on line 2")
        door.send("The end.")
        door.wait_for_text(" 2: The end.", row=FIRST_TEXT_ROW + 1)
        self.assertEqual((door.screen.cursor.y, door.screen.cursor.x), (FIRST_TEXT_ROW + 1, 12))
        door.send("\x1b[A\x1b[H")  # up, then to the start of the line
        door.wait_until(lambda: (door.screen.cursor.y, door.screen.cursor.x) ==
                        (FIRST_TEXT_ROW, 4), what="the cursor at the start of line 1")
        door.send("\x15")  # Ctrl-U leaves the editor
        self.answer(door, COMMAND_PROMPT, "s\r")
        third = addition(["Nightfall soon came.", "The end."])

        self.answer(door, MENU_PROMPT, "")
        self.assertEqual(self.file_bytes("story0"), first + second + third)
        record = read_records(self.board.dir)[0]
        self.assertEqual(record["last_update"], today)
        self.assertEqual(record["last_addition_by"], "Sysop")
        self.assertEqual(record["active"], 1)

        # The deletion: the record stays, inactive; the text is kept as .OLD.
        self.answer(door, MENU_PROMPT, "d\r")
        self.answer(door, DELETE, "1\r")
        self.answer(door, MENU_PROMPT, "")
        record = read_records(self.board.dir)[0]
        self.assertEqual((record["active"], record["title"]), (0, "The Mill"))
        self.assertFalse(os.path.exists(self.path("story0")))
        self.assertEqual(self.file_bytes("story0.OLD"), first + second + third)
        self.quit(door)

    # Keys faster than the echo -------------------------------------------------------------

    def test_keys_typed_faster_than_they_are_echoed_are_all_kept(self):
        words = ["word%02d" % n for n in range(60)]
        typed = " ".join(words)
        door = self.start_local()
        # One burst in each editor, wrapped into lines by the door as it goes.
        self.enter_lines(door, "bFast", [typed])
        door.send("v\r")
        door.wait_for_text(BOX[3])
        door.send("\x1b[B" * 8 + typed + "\x15")
        self.answer(door, COMMAND_PROMPT, "s\r")
        self.answer(door, MENU_PROMPT, "")
        body = self.file_bytes("story0").decode("cp437").split("\r\n\r\n", 1)[1]
        self.assertEqual(body.split(), words + words)
        for line in body.split("\r\n"):
            self.assertLessEqual(len(line), 80)
        self.quit(door)

    # Two door processes on one story list -------------------------------------------------

    def test_two_nodes_beginning_stories_at_the_same_moment_keep_both(self):
        one = self.start_local()
        two = self.start_local()
        self.enter_lines(one, "bFirst", ["First begins."])
        self.enter_lines(two, "bSecond", ["Second begins."])
        one.send("s\r")
        two.send("s\r")
        for door in (one, two):
            self.answer(door, MENU_PROMPT, "")
        records = read_records(self.board.dir)
        self.assertEqual(sorted(r["title"] for r in records), ["First", "Second"])
        names = {r["display_file_name"] for r in records}
        self.assertEqual(len(names), 2, "each story has a text file of its own")
        for r in records:
            self.assertEqual(self.file_bytes(r["display_file_name"]),
                             addition([r["title"] + " begins."]))
        for door in (one, two):
            self.quit(door)

    def test_a_deletion_made_while_another_node_writes_an_addition_stays_a_deletion(self):
        old = addition(["Once."], name="MARY SMITH")
        self.write_text("story0", old)
        story_files.write_stories(self.board.dir, {1: old_story("Doomed")})
        writer = self.start_local()
        self.enter_lines(writer, "a1", ["Twice."])

        sysop = self.start_local()
        self.answer(sysop, MENU_PROMPT, "d\r")
        self.answer(sysop, DELETE, "1\r")
        self.answer(sysop, MENU_PROMPT, "")

        writer.send("s\r")
        writer.wait_for_text(DELETED)
        writer.send("\r")
        # Back at the command prompt with the text kept; the caller gives it up.
        self.answer(writer, COMMAND_PROMPT, "a\r")
        self.answer(writer, "Abort message entry, (Enter)=no?", "y\r")
        self.answer(writer, MENU_PROMPT, "")
        self.assertEqual(read_records(self.board.dir), [dict(parse_record(old_story("Doomed")),
                                                             active=0)])
        self.assertFalse(os.path.exists(self.path("story0")))
        self.assertEqual(self.file_bytes("story0.OLD"), old)
        for door in (writer, sysop):
            self.quit(door)

    # A kill in the middle of a save --------------------------------------------------------

    def test_a_door_killed_during_a_save_leaves_whole_records_and_whole_additions(self):
        old = addition(["The old text."], name="MARY SMITH")
        lines = [("line %02d " % n) + "x" * 60 for n in range(1, 41)]
        new = addition(lines)
        before = parse_record(old_story("Killed"))
        after = dict(before, last_update=time.strftime("%m-%d-%y"), last_addition_by="Sysop")
        for delay in (0.0, 0.001, 0.002, 0.005, 0.01, 0.05):
            with self.subTest(delay=delay):
                self.write_text("story0", old)
                story_files.write_stories(self.board.dir,
                                          {1: old_story("Killed"), 2: old_story("Killed")})
                door = self.start_local()
                self.enter_lines(door, "a1", lines)
                door.send("s\r")
                time.sleep(delay)
                os.kill(door.child.pid, signal.SIGKILL)
                door.wait_exit()
                text = self.file_bytes("story0")
                self.assertIn(text, (old, old + new))
                records = read_records(self.board.dir)
                self.assertEqual(len(records), 2)
                self.assertEqual(records[1], before)
                # The record changes only after the whole addition is in the file.
                self.assertIn(records[0], [before, after] if text != old else [before])


if __name__ == "__main__":
    unittest.main()
