"""Start-up from PCBoard's files and the hand-back at the end, run through the board stand-in
as PCBoard would run the door: PCBOARD.SYS for one caller, then the door in the board dir."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

PROMPT = "What would you like to do?"
DELETE_TEXT = "(D)elete a story"
PAUSE = "(15 second delay)"
PROGRAM_AND_VERSION = "in Lintel 3.40 of 04-01-91"
MINUTES_LEFT = slice(109, 111)


read = harness.read


class StartupTest(unittest.TestCase):

    def setUp(self):
        self.tool = harness.board_tool()
        if not self.tool:
            self.skipTest("the board stand-in (YARNLOOM_BOARD_BIN) is not built")
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        # A caller on a modem needs a line with carrier on COM1: a pty whose far end the test
        # holds open (the local keyboard answers for the caller).
        master, slave = os.openpty()
        self.addCleanup(lambda: (os.close(slave), os.close(master)))
        self.line_env = {"LTL_COM1": os.ttyname(slave)}

    def path(self, name):
        return os.path.join(self.board.dir, name)

    def call(self, user, *options):
        """Runs `yarnloom-board call` in the pty in the door's place; it runs the door."""
        door = harness.run_call(self.board, user, *options, env=self.line_env)
        self.addCleanup(door.close)
        return door

    def prepare_sys(self, user, *options):
        """The PCBOARD.SYS the stand-in writes for this call, without running the door."""
        subprocess.run([self.tool, "call", self.board.dir, user, "--no-run", *options],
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
        # A caller at the board's keyboard, and one on a modem (the local keyboard answers for
        # the caller).
        for speed in ["--local", "--speed=2400"]:
            with self.subTest(speed=speed):
                speed_option = speed.split("=")
                # Logged on now, so that the time limit leaves the call running.
                options = [*speed_option, "--sys-size", "300", "--logon",
                           time.strftime("%H:%M"), "--minutes", "600"]
                expected_sys = self.prepare_sys("JOHN DOE", *options)
                users_before = read(self.path("USERS"))
                door = self.call("JOHN DOE", *options)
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

    def files_before(self):
        """USERS and PCBOARD.SYS (None when there is none) as they are now."""
        sys_path = self.path("PCBOARD.SYS")
        return read(self.path("USERS")), read(sys_path) if os.path.exists(sys_path) else None

    def run_door_on_files(self, *extra):
        """The door itself, as the board's batch file starts it for a remote caller; the two
        files are kept from before it starts, so a write made at once does not go unseen."""
        if os.path.exists(self.path("$door.err")):
            os.remove(self.path("$door.err"))
        self.before_door = self.files_before()
        door = harness.Door([harness.Board.CONFIG_NAME, self.board.dir, *extra],
                            cwd=self.board.dir, env=self.line_env)
        self.addCleanup(door.close)
        return door

    def assert_fatal_and_nothing_written(self, door, message):
        """The message on the sysop's screen and in the log, exit 99, both files untouched."""
        self.end_fatal(door, message[:70])  # the screen wraps a longer one
        self.assertEqual(self.fatal_log()[1], " " + message)
        self.assertEqual(self.files_before(), self.before_door)

    def test_pcboard_sys_that_names_no_caller(self):
        valid = self.prepare_sys("JOHN DOE", "--speed", "2400")
        users = self.path("USERS")
        not_in = "Error: Not Logged In or Invalid User Number in PCBOARD.SYS! U="
        cases = [
            # An empty or short file reads as zeros, the local display switch included: the
            # sysop must still see the message.
            ("empty", b"", not_in + "0"),
            ("short", valid[:50], not_in + "2"),
            ("blank record number", valid[:23] + b"  " + valid[25:], not_in + "8,224"),
            ("garbage", b"Z" * 200,
             "Error: ATTEMPTED READ BEYOND EOF, FN=%s N=23,129 EOF=5" % users),
            ("missing", None,
             "Error: [9,990] Can't open: " + self.board.dir.upper() + "\\PCBOARD.SYS"),
        ]
        for name, contents, message in cases:
            with self.subTest(name):
                if contents is None:
                    os.remove(self.path("PCBOARD.SYS"))
                else:
                    with open(self.path("PCBOARD.SYS"), "wb") as f:
                        f.write(contents)
                self.assert_fatal_and_nothing_written(self.run_door_on_files(), message)

    def test_users_and_pcboard_dat_that_do_not_hold_the_caller(self):
        users = self.path("USERS")
        dat = read(self.path("PCBOARD.DAT"))
        users_line = dat.split(b"\r\n")[28]
        cut_dat = b"".join(line + b"\r\n" for line in dat.split(b"\r\n")[:28]) + users_line[:9]
        cases = [
            # Index 5 of 5 records passes the bound test and reads nothing.
            ("record just past the end", ["--record-field", "6"], None, None,
             "Error: READ FAILURE, FN=%s B=400 N=0 P=2,000" % users),
            ("USERS shorter than one record", ["--record-field", "1"], read(users)[:399], None,
             "Error: READ FAILURE, FN=%s B=400 N=399 P=0" % users),
            ("PCBOARD.DAT cut in line 29", [], None, cut_dat,
             "Error: [9,999] Can't open: " + users_line[:9].decode()),
        ]
        original_users = read(users)
        for name, options, users_bytes, dat_bytes, message in cases:
            with self.subTest(name):
                with open(users, "wb") as f:
                    f.write(original_users)
                self.prepare_sys("JOHN DOE", "--speed", "2400", *options)
                if users_bytes is not None:
                    with open(users, "wb") as f:
                        f.write(users_bytes)
                with open(self.path("PCBOARD.DAT"), "wb") as f:
                    f.write(dat_bytes if dat_bytes is not None else dat)
                door = self.run_door_on_files()
                door.wait_for_text("Fatal Error!  Returning to system...")  # a remote caller
                self.assert_fatal_and_nothing_written(door, message)

    def test_invalid_number_in_the_door_configuration_is_runtime_error_106(self):
        self.board.write_config(("BIOS", "STORIES.DAT", "fifty", "20"))
        self.prepare_sys("JOHN DOE", "--speed", "2400")
        door = self.run_door_on_files()
        door.wait_for_text("Runtime error: 106 PC=")
        door.wait_for_text("Fatal Error!  Returning to system...")
        door.wait_for_text(PAUSE)
        door.send("\r")
        self.assertEqual(door.wait_exit(), 99)
        self.assertRegex(self.fatal_log()[1], r"^ Runtime error: 106 PC=[0-9A-F]{4}:[0-9A-F]{4}$")
        self.assertEqual(self.files_before(), self.before_door)

    def show(self, *options):
        return subprocess.run([self.tool, "show", self.board.dir, *options], check=True,
                              capture_output=True, timeout=30).stdout.decode()

    def test_show_decodes_the_files_the_call_wrote(self):
        self.prepare_sys("MARY SMITH", "--speed", "9600", "--logon", "09:05", "--minutes", "45")
        shown = self.show()
        for field in ['connect speed              "9600 "', "record number              3",
                      'logon time                 "09:05"', "minutes allowed            45",
                      "USERS record 3:", 'name                       "MARY SMITH ',
                      "security                   120", "password                   (not shown)"]:
            self.assertIn(field, shown)
        self.assertNotIn("CHANGEME", shown)

        # A record number USERS does not hold is said to be one, not passed off as record 1.
        self.prepare_sys("MARY SMITH", "--record-field", "-1")
        shown = self.show()
        self.assertIn("PCBOARD.SYS names record 12589, which USERS (5 records) does not hold",
                      shown)
        os.remove(self.path("PCBOARD.SYS"))
        shown = self.show()
        self.assertIn("PCBOARD.SYS: none\nUSERS record 1:", shown)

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

    def test_a_caller_added_by_the_board_tool_can_call(self):
        subprocess.run([self.tool, "user", "add", self.board.dir, "Ada Lovelace", "--level", "40",
                        "--city", "London, UK"], check=True, timeout=30,
                       stdout=subprocess.DEVNULL)
        listed = subprocess.run([self.tool, "user", "list", self.board.dir], check=True,
                                timeout=30, capture_output=True, text=True).stdout
        self.assertRegex(listed, r"\n +6  ADA LOVELACE +40  never +no +23  LONDON, UK\n")
        door = self.call("ada lovelace")
        door.wait_for_text(PROMPT)
        self.assertIsNone(door.find_text(DELETE_TEXT), "level 40 may not delete stories")
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(read(self.path("PCBOARD.SYS"))[84:96], b"ADA LOVELACE")

    def test_too_little_dos_memory_for_the_pcboard_dat_buffer_is_fatal(self):
        users_before = read(self.path("USERS"))
        door = harness.run_local(self.board, env={"LTL_DOSMEM": "8"})
        self.addCleanup(door.close)
        door.wait_for_text("dos_getmem: Can't allocate 8704 bytes.")
        door.wait_for_text("Largest available block is 8192 bytes.")
        self.assertEqual(door.wait_exit(), 99)
        self.assertIsNone(door.find_text(PROMPT))
        self.assertEqual(read(self.path("USERS")), users_before, "USERS is not written")


if __name__ == "__main__":
    unittest.main()
