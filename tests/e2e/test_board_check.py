"""A sysop's own board: `check` says what will go wrong before a caller finds it, `new` makes
an empty board that a call runs on, and a wrong path is one clear line, not a crash."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402


def tool_or_skip(test):
    tool = harness.board_tool()
    if not tool:
        test.skipTest("the board stand-in is not built")
    return tool


def run_tool(*args, stdin=None):
    return subprocess.run([harness.board_tool(), *args], input=stdin, capture_output=True,
                          text=True, timeout=60)


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp437"))


def set_config(board_dir, lines):
    write_lines(os.path.join(board_dir, "YARNLOOM.CFG"), lines)


def users_locked(board_dir):
    """USERS out of the checked account's reach: root checks as nobody, anyone else as self."""
    if os.geteuid() == 0:
        os.chmod(os.path.dirname(board_dir), 0o755)
        os.chmod(board_dir, 0o755)
        return ["--as", "nobody"]
    os.chmod(os.path.join(board_dir, "USERS"), 0)
    return []


def users_as_directory(board_dir):
    os.remove(os.path.join(board_dir, "USERS"))
    os.mkdir(os.path.join(board_dir, "USERS"))
    return []


def users_twice(board_dir):
    shutil.copy(os.path.join(board_dir, "USERS"), os.path.join(board_dir, "users"))
    return []


# What a sysop gets wrong, and the words of the line that check gives for it.
BROKEN_BOARDS = [
    ("a story list name over 35 characters",
     lambda d: set_config(d, ["BIOS", "/srv/pcb/doors/yarnloom/data/STORIES.DAT", "50", "20"])
     or [], "YARNLOOM.CFG line 2: the story list name is 40 characters, more than 35"),
    ("a story list name ending in a blank",
     lambda d: set_config(d, ["BIOS", "STORIES.DAT ", "50", "20"]) or [],
     "ends in a blank: the door refuses it at start-up"),
    ("a driver word the kit does not know",
     lambda d: set_config(d, ["FOSSIL", "STORIES.DAT", "50", "20"]) or [],
     "YARNLOOM.CFG line 1: \"FOSSIL\" is not BIOS, INTERRUPT or HIGHSPEED"),
    ("a number line that is not a number",
     lambda d: set_config(d, ["BIOS", "STORIES.DAT", "fifty", "20"]) or [],
     "\"fifty\" is not a number: the door ends with Runtime error 106"),
    ("USERS the account cannot use", users_locked, "PCBOARD.DAT line 29 (USERS)"),
    ("USERS a directory", users_as_directory, "USERS: a directory, not a file"),
    ("USERS twice in different case", users_twice, "one name in different case"),
    ("a board the account cannot enter",
     lambda d: ["--as", "nobody"] if os.geteuid() == 0 else os.chmod(d, 0o600) or [],
     "the door opens no file there"),
]


class BoardCheckTest(unittest.TestCase):

    def setUp(self):
        tool_or_skip(self)

    def new_sample_board(self, parent=None, name="board"):
        parent = parent or tempfile.mkdtemp(prefix="yl-chk-")
        self.addCleanup(shutil.rmtree, parent, ignore_errors=True)
        board = os.path.join(parent, name)
        subprocess.run([harness.board_tool(), "init", board], check=True, timeout=30,
                       capture_output=True)
        return board

    def test_a_sample_board_has_nothing_to_report(self):
        result = run_tool("check", self.new_sample_board())
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("no problems found", result.stdout)

    def test_each_mistake_is_one_line_and_exit_code_1(self):
        for what, spoil, expected in BROKEN_BOARDS:
            with self.subTest(what):
                board = self.new_sample_board()
                options = spoil(board)
                result = run_tool("check", board, *options)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                found = [line for line in result.stdout.splitlines() if expected in line]
                self.assertEqual(len(found), 1, result.stdout)

    def test_board_directories_the_door_cannot_be_given(self):
        parent = tempfile.mkdtemp(prefix="yl-chk-")
        cases = [
            ("a blank in the directory", "my board", "holds a blank"),
            ("a directory over 38 characters", "a-board-directory-name-long-enough",
             "more than 38: the door cannot open PCBOARD.SYS in it"),
        ]
        for what, name, expected in cases:
            with self.subTest(what):
                board = self.new_sample_board(parent, name)
                result = run_tool("check", board)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)

    def test_the_door_refuses_a_story_list_name_it_would_cut(self):
        with harness.Board() as board:
            board.write_config(("BIOS", "/srv/pcb/doors/yarnloom/data/STORIES.DAT", "50", "20"))
            door = harness.run_call(board, "JOHN DOE")
            self.addCleanup(door.close)
            door.wait_for_text("Story list name on line 2")
            self.assertEqual(door.wait_exit(timeout=30), 99)
            with open(os.path.join(board.dir, "$door.err"), "rb") as f:
                self.assertIn(b"is longer than 35 characters!", f.read())


class WrongPathTest(unittest.TestCase):

    def setUp(self):
        tool_or_skip(self)
        self.board = tempfile.mkdtemp(prefix="yl-path-")
        self.addCleanup(shutil.rmtree, self.board, ignore_errors=True)
        subprocess.run([harness.board_tool(), "init", self.board], check=True, timeout=30,
                       capture_output=True)

    def test_a_directory_given_as_a_file_is_one_line_and_exit_code_2(self):
        users = os.path.join(self.board, "USERS")
        cases = [
            ("a drop file that is a directory", lambda: ["dropfile", self.board, self.board]),
            ("USERS a directory", lambda: (os.remove(users), os.mkdir(users)) and
             ["call", self.board, "JOHN DOE", "--no-run"]),
        ]
        for what, args in cases:
            with self.subTest(what):
                result = run_tool(*args())
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn("a directory, not a file", result.stderr)

    def test_users_that_cannot_be_read_is_named_with_its_reason(self):
        if os.geteuid() == 0:
            self.skipTest("root reads every file")
        os.chmod(os.path.join(self.board, "USERS"), 0)
        result = run_tool("user", "add", self.board, "NEW CALLER")
        self.assertEqual(result.returncode, 1)
        self.assertIn("USERS: Permission denied", result.stderr)
        self.assertNotIn("run init first", result.stderr)


class NewBoardTest(unittest.TestCase):

    def setUp(self):
        tool_or_skip(self)
        self.parent = tempfile.mkdtemp(prefix="yl-new-")
        self.addCleanup(shutil.rmtree, self.parent, ignore_errors=True)
        self.board = os.path.join(self.parent, "b")

    def test_a_new_board_passes_the_check_and_takes_a_call_from_its_sysop(self):
        result = run_tool("new", self.board, stdin="Secret1\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("Secret1", result.stdout + result.stderr)
        self.assertEqual(os.stat(os.path.join(self.board, "USERS")).st_mode & 0o077, 0)
        listing = run_tool("user", "list", self.board).stdout
        self.assertEqual(len(listing.splitlines()), 2, listing)  # the heading and SYSOP
        self.assertIn("SYSOP", listing)
        check = run_tool("check", self.board)
        self.assertEqual(check.returncode, 0, check.stdout)

        door = harness.Door(["call", self.board, "SYSOP", "--local", "--door",
                             harness.door_binary()], program=harness.board_tool())
        self.addCleanup(door.close)
        door.wait_for_text("(D)elete a story")
        door.send("l\r")
        door.wait_for_text("Sorry, no active stories")
        door.send("\r")
        door.wait_for_text("What would you like to do?")
        door.send("q\r")
        self.assertEqual(door.wait_exit(timeout=30), 0)

    def test_the_password_is_asked_twice_on_a_terminal_and_not_echoed(self):
        cases = [("the same twice", "Hidden7", "Hidden7", 0, "new board in"),
                 ("two that differ", "Hidden7", "Other8", 1,
                  "the two passwords differ; nothing was written")]
        for what, first, again, code, expected in cases:
            with self.subTest(what):
                board = os.path.join(self.parent, what.replace(" ", "-"))
                door = harness.Door(["new", board], program=harness.board_tool())
                self.addCleanup(door.close)
                door.wait_for_text("Sysop password:")
                door.send(first + "\r")
                door.wait_for_text("Again:")
                door.send(again + "\r")
                self.assertEqual(door.wait_exit(), code)
                shown = door.screen_text()
                self.assertIn(expected, shown)
                self.assertNotIn(first, shown)
                self.assertNotIn(again, shown)
                self.assertEqual(shown.count("nothing was written"), code)
                self.assertEqual(os.path.exists(board), code == 0)

    def test_the_door_runs_from_its_own_directory_with_door_dir(self):
        self.assertEqual(run_tool("new", self.board, stdin="pw\n").returncode, 0)
        door_dir = os.path.join(self.parent, "door")
        os.mkdir(door_dir)
        for name in os.listdir(self.board):
            if name.startswith("LTL") or name in ("YARNLOOM.CFG", "STORIES.DAT"):
                shutil.move(os.path.join(self.board, name), door_dir)
        check = run_tool("check", self.board, "--door-dir", door_dir)
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertEqual(run_tool("check", self.board).returncode, 1)  # no door files there

        door = harness.Door(["call", self.board, "SYSOP", "--local", "--door-dir", door_dir,
                             "--door", harness.door_binary()], program=harness.board_tool())
        self.addCleanup(door.close)
        door.wait_for_text("What would you like to do?")
        door.send("q\r")
        self.assertEqual(door.wait_exit(timeout=30), 0)
        self.assertFalse(os.path.exists(os.path.join(door_dir, "PCBOARD.SYS")))
        self.assertTrue(os.path.exists(os.path.join(self.board, "PCBOARD.SYS")))

    def test_a_new_board_needs_an_empty_directory_and_a_password(self):
        os.mkdir(self.board)
        with open(os.path.join(self.board, "notes"), "w") as f:
            f.write("mine")
        cases = [
            ("a directory that is not empty", self.board, "pw\n", "is not empty"),
            ("no password", os.path.join(self.parent, "c"), "", "no password given"),
            ("an empty password", os.path.join(self.parent, "d"), "\n", "needs a password"),
            ("a password too long", os.path.join(self.parent, "e"), "x" * 13 + "\n",
             "longer than 12"),
        ]
        for what, board, stdin, expected in cases:
            with self.subTest(what):
                result = run_tool("new", board, stdin=stdin)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(expected, result.stderr)
        self.assertEqual(os.listdir(self.board), ["notes"])
        self.assertFalse(os.path.exists(os.path.join(self.parent, "c")))


if __name__ == "__main__":
    unittest.main()
