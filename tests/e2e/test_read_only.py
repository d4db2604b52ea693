"""A door directory mounted read-only (a reading-only node, a backup in progress): the stories
are listed, shown and read; beginning, adding and deleting say the list cannot be written, and
nothing changes. The door runs in a mount namespace of its own, where its directory is a
read-only bind mount; where the machine allows no such mount, the test is skipped."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402
from door_texts import ADD_TO, MENU_PROMPT, SEPARATOR  # noqa: E402

PAUSE = "Press (Enter) to continue:"
READ = "Number of story to read (Enter)=none?"
CANNOT_WRITE = "Sorry, the story list cannot be written ... Stories can only be read now."
TEXT = SEPARATOR + b"\r\nAdditions made by: MARY SMITH on 010291\r\n\r\nThe mill wheel turned.\r\n\r\n"

# Mounts $0 read-only over itself in this namespace, enters it and starts the door there.
READ_ONLY_DOOR = ('mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && cd "$0" && '
                  'exec "$@"')


def read_only_mounts_work():
    if not shutil.which("unshare"):
        return False
    probe = harness.Board()
    try:
        done = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                               READ_ONLY_DOOR, probe.dir, "sh", "-c", "! touch probe"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        return done.returncode == 0 and not os.path.exists(os.path.join(probe.dir, "probe"))
    finally:
        probe.close()


class ReadOnlyDirectoryTest(unittest.TestCase):

    def setUp(self):
        if not read_only_mounts_work():
            self.skipTest("no read-only bind mount in a namespace of its own on this machine")
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        # The door's own directory; the board's system directory beside it stays writable.
        self.door_dir = os.path.join(self.board.dir, "door")
        os.mkdir(self.door_dir)
        shutil.copy(self.board.config_path, self.door_dir)
        story_files.write_stories(self.door_dir, {1: story_files.story_record(
            title="The Mill", display_file_name="story0", author="Mary Smith",
            last_update="01-02-91", last_addition_by="Mary Smith", start_date="01-02-91")})
        with open(os.path.join(self.door_dir, "story0"), "wb") as f:
            f.write(TEXT)

    def files(self):
        found = {}
        for name in sorted(os.listdir(self.door_dir)):
            with open(os.path.join(self.door_dir, name), "rb") as f:
                found[name] = f.read()
        return found

    def answer(self, door, prompt, keys):
        def unanswered():
            where = door.find_text(prompt)
            return bool(where) and door.row_text(where[0]).endswith(prompt)
        door.wait_until(unanswered, what="prompt %r" % prompt)
        door.send(keys)

    def test_stories_are_read_and_never_changed(self):
        before = self.files()
        door = harness.Door(["--mount", "--propagation", "private", "sh", "-c", READ_ONLY_DOOR,
                             self.door_dir, harness.door_binary(), harness.Board.CONFIG_NAME,
                             self.board.dir, "LOCAL"], program=shutil.which("unshare"))
        self.addCleanup(door.close)
        self.answer(door, MENU_PROMPT, "l\r")
        door.wait_for_text("The Mill")
        self.answer(door, MENU_PROMPT, "r\r")
        self.answer(door, READ, "1\r")
        door.wait_for_text("The mill wheel turned.")
        self.answer(door, PAUSE, "\r")
        for command in ("b", "a", "d"):
            with self.subTest(command=command):
                self.answer(door, MENU_PROMPT, command + "\r")

                def refused():
                    message, asked = door.find_text(CANNOT_WRITE), door.find_text(MENU_PROMPT)
                    return bool(message) and message[0] > asked[0]
                door.wait_until(refused, what="the refusal of " + command)
                row = door.find_text(CANNOT_WRITE)[0]
                door.assert_colour(row, CANNOT_WRITE, "red")
                self.assertIsNone(door.find_text(ADD_TO))
                self.answer(door, PAUSE, "\r")
        self.answer(door, MENU_PROMPT, "q\r")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(self.files(), before)


if __name__ == "__main__":
    unittest.main()
