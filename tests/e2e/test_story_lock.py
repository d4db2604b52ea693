"""The story list held by another program (a backup, an editor, a hung node): L, I and R wait
one bound for the whole command, keep the screen and the call going meanwhile, and end with a
red message that the list is busy, back at the menu, instead of taking a record they could not
read for an empty one."""

import fcntl
import os
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402

MENU_PROMPT = "What would you like to do?"
BUSY = "Sorry, the story list is busy ... Please try again later."
NO_STORIES = "Sorry, no active stories ... Try starting one of your own!"
PAUSE = "Press (Enter) to continue:"
RECORD = story_files.RECORD_SIZE
# The door waits at most this long in one command, whatever number of records are held.
BOUND_SECONDS = 10


class RecordHolder:
    """Another process's open-file-description lock on a range of records of the list."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR)

    def _lock(self, kind, first, last):
        # struct flock: type, whence, start, length, pid (0 for an OFD lock).
        flock = struct.pack("hhqqi4x", kind, os.SEEK_SET, (first - 1) * RECORD,
                            (last - first + 1) * RECORD, 0)
        fcntl.fcntl(self.fd, fcntl.F_OFD_SETLK, flock)

    def hold(self, first, last):
        self._lock(fcntl.F_WRLCK, first, last)

    def let_go(self, first, last):
        self._lock(fcntl.F_UNLCK, first, last)

    def close(self):
        os.close(self.fd)


def tale(title):
    return story_files.story_record(title=title, display_file_name="TALE.TXT",
                                    author="Mary Smith", last_update="04-01-91",
                                    last_addition_by="John Doe", start_date="01-02-91")


class StoryLockTest(unittest.TestCase):

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        story_files.write_stories(self.board.dir, {1: tale("First tale"), 2: tale("Second tale"),
                                                   3: tale("Third tale")})
        story_files.write_story_text(self.board.dir, "TALE.TXT", ["Once upon a time"])
        self.list_path = os.path.join(self.board.dir, "STORIES.DAT")
        with open(self.list_path, "rb") as f:
            self.list_before = f.read()
        self.holder = RecordHolder(self.list_path)
        self.addCleanup(self.holder.close)
        self.door = harness.run_local(self.board)
        self.addCleanup(self.door.close)
        self.door.wait_for_text(MENU_PROMPT)

    def newest_row(self, text):
        where = self.door.find_text(text)
        return where[0] if where else -1

    def wait_for_menu(self):
        door = self.door
        door.wait_until(lambda: door.row_text(self.newest_row(MENU_PROMPT)) == MENU_PROMPT,
                        what="a new menu prompt")

    def wait_for_busy(self, command, started, line_before=None):
        """Waits for the busy message of the command (its menu letter) in red after one bound
        (after line_before, when given); Enter at its pause leads back to the menu."""
        answered = MENU_PROMPT + " " + command
        self.door.wait_until(lambda: self.newest_row(BUSY) > self.newest_row(answered) >= 0,
                             timeout=BOUND_SECONDS + 10, what="the busy message")
        waited = time.monotonic() - started
        self.assertGreaterEqual(waited, BOUND_SECONDS - 1)
        self.assertLess(waited, BOUND_SECONDS + 5, "one bound for the command, not per record")
        pause_row, _ = self.door.wait_for_text(PAUSE)
        row = self.newest_row(BUSY)
        self.door.assert_colour(row, BUSY, "red", bold=True)
        # As for a list that cannot be opened: the message, a line end, then the pause.
        self.assertEqual(pause_row, row + 3, self.door.screen_text())
        if line_before is not None:
            self.assertEqual(self.door.row_text(row - 1), line_before)
        self.door.send("\r")
        self.wait_for_menu()

    def test_list_information_and_read_end_busy_back_at_the_menu(self):
        door = self.door
        # L: the two last stories are held; the first is listed at once, while the door waits.
        self.holder.hold(2, 3)
        started = time.monotonic()
        door.send("l\r")
        door.wait_for_text("  1  First tale")
        time.sleep(1)
        door.pump()
        self.assertIsNone(door.find_text(BUSY), "the door waits for the held record")
        self.wait_for_busy("l", started, "  1  First tale" + " " * 44 + "04-01-91")
        self.assertIsNone(door.find_text(NO_STORIES))
        self.assertIsNone(door.find_text("Second tale"))

        # I: the list it shows first is busy, so no number is asked.
        started = time.monotonic()
        door.send("i\r")
        self.wait_for_busy("i", started)
        self.assertIsNone(door.find_text("Number of story"))

        # R: the list is free again, but the chosen story is taken while the caller chooses.
        self.holder.let_go(2, 3)
        door.send("r\r")
        door.wait_for_text("Number of story to read")
        self.holder.hold(1, 1)
        started = time.monotonic()
        door.send("1\r")
        self.wait_for_busy("r", started)
        self.assertIsNone(door.find_text("Once upon a time"))

        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)
        with open(self.list_path, "rb") as f:
            self.assertEqual(f.read(), self.list_before, "nothing was written")

    def test_a_record_let_go_within_the_bound_is_read(self):
        door = self.door
        self.holder.hold(2, 2)
        door.send("l\r")
        door.wait_for_text("  1  First tale")
        time.sleep(2)
        self.holder.let_go(2, 2)
        door.wait_for_text("  3  Third tale", timeout=5)
        self.assertIsNone(door.find_text(BUSY))
        self.wait_for_menu()
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
