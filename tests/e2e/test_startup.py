"""Start-up from PCBoard's files and the hand-back at the end, run through the board stand-in
as PCBoard would run the door: PCBOARD.SYS for one caller, then the door in the board dir."""

import os
import sys
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

PROMPT = "What would you like to do?"
DELETE_TEXT = "(D)elete a story"
PAUSE = "(15 second delay)"
PROGRAM_AND_VERSION = "in Lintel 3.40 of 04-01-91"
MINUTES_LEFT = slice(109, 111)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class StartupTest(unittest.TestCase):

    def setUp(self):
        self.tool = harness.board_tool()
        if not self.tool:
            self.skipTest("the board stand-in (YARNLOOM_BOARD_BIN) is not built")
        self.board = harness.Board()
        self.addCleanup(self.board.close)

    def path(self, name):
        return os.path.join(self.board.dir, name)

    def call(self, user, *options):
        """Runs `yarnloom-board call` in the pty in the door's place; it runs the door."""
        with mock.patch.object(harness, "door_binary", return_value=self.tool):
            door = harness.Door(["call", self.board.dir, user, "--local",
                                 "--door", os.environ["YARNLOOM_BIN"], *options])
        self.addCleanup(door.close)
        return door

    def prepare_sys(self, user, *options):
        """The PCBOARD.SYS the stand-in writes for this call, without running the door."""
        harness.subprocess.run([self.tool, "call", self.board.dir, user, "--no-run", *options],
                               check=True, timeout=30)
        return read(self.path("PCBOARD.SYS"))

    def end_fatal(self, door, message):
        """Waits for the fatal message, cuts the 15-second pause short and expects exit 99."""
        door.wait_for_text(message)
        door.wait_for_text(PAUSE)
        door.send("\r")
        self.assertEqual(door.wait_exit(), 99)

    def fatal_log(self):
        with open(self.path("$door.err"), "rb") as f:
            return f.read().decode("cp437").split("\r\n")

    def test_sysop_at_110_sees_the_delete_line_and_120_does_not(self):
        door = self.call("SYSOP")
        door.wait_for_text(PROMPT)
        row, col = door.wait_for_text(DELETE_TEXT)
        self.assertEqual(door.row_text(row), "* " + DELETE_TEXT)
        door.assert_colour(row, "*", "red")
        door.assert_colour(row, DELETE_TEXT, "cyan")
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

        door = self.call("MARY SMITH")
        door.wait_for_text(PROMPT)
        self.assertIsNone(door.find_text(DELETE_TEXT))
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

    def test_quit_writes_both_files_back_as_read(self):
        options = ["--local", "--sys-size", "300", "--logon", "10:00", "--minutes", "600"]
        expected_sys = self.prepare_sys("JOHN DOE", *options)
        users_before = read(self.path("USERS"))
        door = self.call("JOHN DOE", "--sys-size", "300", "--logon", "10:00", "--minutes", "600")
        door.wait_for_text(PROMPT)
        door.send("Q\r")
        self.assertEqual(door.wait_exit(), 0)

        written = read(self.path("PCBOARD.SYS"))
        self.assertEqual(len(written), 300)
        # Only the minutes left may have moved on: the door keeps them up to date.
        self.assertEqual(written[:MINUTES_LEFT.start], expected_sys[:MINUTES_LEFT.start])
        self.assertEqual(written[MINUTES_LEFT.stop:], expected_sys[MINUTES_LEFT.stop:])
        self.assertEqual(read(self.path("USERS")), users_before)

    def test_record_number_minus_one_is_not_logged_in(self):
        with open(self.path("$DOOR.BAT"), "wb") as f:
            f.write(b"yarnloom YARNLOOM.CFG C:\\PCB\r\n")
        users_before = read(self.path("USERS"))
        door = self.call("JOHN DOE", "--record-field", "-1")
        message = "Not Logged In or Invalid User Number in PCBOARD.SYS! U=12,589"
        self.end_fatal(door, message)

        log = self.fatal_log()
        self.assertEqual(len(log), 3, log)  # two lines, each ended by CR LF
        self.assertTrue(log[0].endswith(PROGRAM_AND_VERSION), log[0])
        self.assertEqual(log[1], " Error: " + message)
        self.assertEqual(log[2], "")
        self.assertFalse(os.path.exists(self.path("$DOOR.BAT")), "the door batch file is deleted")
        self.assertEqual(read(self.path("USERS")), users_before)
        self.assertEqual(read(self.path("PCBOARD.SYS"))[23:25], b"-1", "not written back")

    def test_missing_pcboard_dat(self):
        os.remove(self.path("PCBOARD.DAT"))
        door = self.call("JOHN DOE")
        dat = self.board.dir.upper() + "\\PCBOARD.DAT"  # joined the DOS way
        self.end_fatal(door, "[108] Can't open: " + dat)
        self.assertEqual(self.fatal_log()[1], " Error: [108] Can't open: " + dat)

    def test_record_beyond_the_end_of_users(self):
        users_before = read(self.path("USERS"))
        sys_before = self.prepare_sys("JOHN DOE", "--local", "--record-field", "99")
        door = self.call("JOHN DOE", "--record-field", "99")
        users = os.path.join(self.board.dir, "USERS")
        message = "ATTEMPTED READ BEYOND EOF, FN=%s N=98 EOF=5" % users
        self.end_fatal(door, "ATTEMPTED READ BEYOND EOF")
        self.assertEqual(self.fatal_log()[1], " Error: " + message)
        self.assertEqual(read(self.path("USERS")), users_before)
        self.assertEqual(read(self.path("PCBOARD.SYS"))[:109], sys_before[:109])

    def test_local_mode_reads_record_one_and_leaves_pcboard_sys_alone(self):
        users = self.path("USERS")
        os.utime(users, (946684800, 946684800))  # 2000-01-01, so a rewrite shows
        door = harness.run_local(self.board)
        self.addCleanup(door.close)
        door.wait_for_text(PROMPT)
        door.wait_for_text(DELETE_TEXT)  # record 1 is the sysop at level 110
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)
        self.assertFalse(os.path.exists(self.path("PCBOARD.SYS")))
        self.assertGreater(os.stat(users).st_mtime, 946684800, "USERS is written back")


if __name__ == "__main__":
    unittest.main()
