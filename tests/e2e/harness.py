"""End-to-end harness: runs the built door in a pty as a sysop would and reads its screen.

The door draws the local screen with ncurses, so its output is UTF-8 and goes through a
pyte ByteStream into an 80x25 virtual terminal. Tests never read the screen right after
sending keys: they poll until the text they expect is there (or a time limit passes).
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import pexpect
import pyte

ROWS = 25
COLS = 80
DEFAULT_TIMEOUT = 10.0

# pyte names colour 33 "brown"; a PC calls its bright form yellow.
_COLOUR_ALIASES = {"yellow": "brown", "gray": "white", "grey": "white"}

# The first 16 entries of the 256-colour palette, as pyte reports them in hex, mapped back
# to a base colour name and whether it is the bright half.
_PALETTE_16 = {}
for _index, _name in enumerate(
        ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]):
    _PALETTE_16[pyte.graphics.FG_BG_256[_index]] = (_name, False)
    _PALETTE_16[pyte.graphics.FG_BG_256[_index + 8]] = (_name, True)


class DoorScreen(pyte.Screen):
    """pyte's screen plus the scroll commands (CSI S and CSI T) that ncurses uses to scroll
    the window; pyte 0.8 ignores them, and its screen would drift from the terminal's."""

    def _scroll(self, count, move):
        top, _ = self.margins or pyte.screens.Margins(0, self.lines - 1)
        x, y = self.cursor.x, self.cursor.y
        self.cursor.y = top
        move(count or 1)
        self.cursor.x, self.cursor.y = x, y

    def scroll_up(self, count=None, *args, **kwargs):
        self._scroll(count, self.delete_lines)

    def scroll_down(self, count=None, *args, **kwargs):
        self._scroll(count, self.insert_lines)


class DoorStream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, S="scroll_up", T="scroll_down")


def door_binary():
    path = os.environ.get("YARNLOOM_BIN")
    if not path:
        raise RuntimeError("YARNLOOM_BIN is not set: point it at the built yarnloom program")
    return path


def board_tool():
    """The board stand-in, or None while it is not built."""
    path = os.environ.get("YARNLOOM_BOARD_BIN")
    if path and os.access(path, os.X_OK):
        return path
    return None


def read(path):
    with open(path, "rb") as f:
        return f.read()


def children(pid):
    """The process ids of pid's children (none once it has ended)."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def board_tool_or_skip():
    """The board stand-in's absolute path; the test is skipped while it is not built."""
    path = board_tool()
    if not path:
        raise unittest.SkipTest("the board stand-in is not built")
    return os.path.abspath(path)


def door_env(**extra):
    """The environment for a door the board stand-in runs: the built door, no line of ours."""
    env = dict(os.environ)
    env["YARNLOOM_BIN"] = os.path.abspath(door_binary())
    for name in ("LTL_COM1", "LTL_COM2", "LTL_COM3", "LTL_COM4", "LTL_NO_SHARE"):
        env.pop(name, None)
    env.update(extra)
    return env


class Board:
    """A board directory in a temp dir, removed again by close()."""

    CONFIG_NAME = "YARNLOOM.CFG"

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="yarnloom-e2e-")
        tool = board_tool()
        if tool:
            subprocess.run([tool, "init", self.dir], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
        else:
            self.write_config()

    @property
    def config_path(self):
        return os.path.join(self.dir, self.CONFIG_NAME)

    def write_config(self, lines=("BIOS", "STORIES.DAT", "50", "20")):
        """Writes the door configuration file: the kit's line, then the story door's three."""
        with open(self.config_path, "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode("cp437"))

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def colour_of(char):
    """(base colour name, bright) of a pyte cell's foreground."""
    fg = char.fg
    if fg in _PALETTE_16:
        name, bright = _PALETTE_16[fg]
        return name, bright or char.bold
    if fg == "default":
        fg = "white"
    return fg, char.bold


class Door:
    """One run of the door (or of program, such as the board tool's call) in a pty of 80x25,
    its screen kept in a pyte screen."""

    def __init__(self, args, cwd=None, env=None, rows=ROWS, cols=COLS, program=None):
        full_env = dict(os.environ)
        full_env["TERM"] = "xterm-256color"
        full_env.pop("COLUMNS", None)
        full_env.pop("LINES", None)
        if env:
            full_env.update(env)
        self.screen = DoorScreen(cols, rows)
        self.stream = DoorStream(self.screen)
        self.output = bytearray()
        self.exit_code = None
        self.child = pexpect.spawn(program or door_binary(), list(args), cwd=cwd, env=full_env,
                                   dimensions=(rows, cols), echo=False)
        # pexpect waits 50 ms before every send by default; the screen is polled instead.
        self.child.delaybeforesend = None

    # Reading -------------------------------------------------------------------------------

    def pump(self, wait=0.05):
        """Feeds what the door has written so far into the screen; False once it has ended."""
        try:
            while True:
                data = self.child.read_nonblocking(65536, timeout=wait)
                self.output.extend(data)
                self.stream.feed(data)
                wait = 0
        except pexpect.TIMEOUT:
            return True
        except pexpect.EOF:
            return False

    def wait_until(self, condition, timeout=DEFAULT_TIMEOUT, what="the condition"):
        deadline = time.monotonic() + timeout
        while True:
            running = self.pump()
            if condition():
                return
            if not running or time.monotonic() > deadline:
                raise AssertionError(
                    "timed out waiting for %s; screen:\n%s" % (what, self.screen_text()))

    def wait_for_text(self, text, timeout=DEFAULT_TIMEOUT, row=None):
        """Polls until text is on the screen (on the given row, if one is given); its (row, col)."""
        found = []

        def present():
            where = self.find_text(text, row)
            if where:
                found.append(where)
            return bool(where)

        self.wait_until(present, timeout, repr(text))
        return found[-1]

    def wait_for_count(self, text, count, timeout=DEFAULT_TIMEOUT):
        """Polls until text appears on at least count rows (a redrawn menu, for instance)."""
        self.wait_until(lambda: self.count_rows(text) >= count, timeout,
                        "%d rows holding %r" % (count, text))

    # Screen --------------------------------------------------------------------------------

    def cell(self, row, col):
        return self.screen.buffer[row][col]

    def row_text(self, row):
        line = self.screen.buffer[row]
        return "".join(line[col].data for col in range(self.screen.columns)).rstrip()

    def screen_text(self):
        return "\n".join(self.row_text(row) for row in range(self.screen.lines))

    def find_text(self, text, row=None):
        """(row, col) of the last row holding text, or None; the last is the newest line."""
        rows = [row] if row is not None else range(self.screen.lines - 1, -1, -1)
        for r in rows:
            col = self.row_text(r).find(text)
            if col >= 0:
                return r, col
        return None

    def count_rows(self, text):
        return sum(1 for r in range(self.screen.lines) if text in self.row_text(r))

    def assert_colour(self, row, text, fg, bold=None):
        """Every cell of text on row has foreground fg (a PC colour name) and, if given, bold."""
        where = self.find_text(text, row)
        if where is None:
            raise AssertionError("%r not on row %d: %r" % (text, row, self.row_text(row)))
        want = _COLOUR_ALIASES.get(fg, fg)
        for col in range(where[1], where[1] + len(text)):
            char = self.cell(row, col)
            if char.data == " ":
                continue
            name, bright = colour_of(char)
            if name != want or (bold is not None and bright != bold):
                raise AssertionError(
                    "row %d col %d %r: colour %s%s, expected %s%s" %
                    (row, col, char.data, "bright " if bright else "", name,
                     "bright " if bold else "", want))

    # Keys and the end ----------------------------------------------------------------------

    def send(self, keys):
        self.child.send(keys)

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the door to end, keeps its last screen, returns its exit code."""
        deadline = time.monotonic() + timeout
        while self.pump():
            if time.monotonic() > deadline:
                self.child.terminate(force=True)
                raise AssertionError("the door did not end; screen:\n" + self.screen_text())
        self.child.close()
        if self.child.signalstatus is not None:
            self.exit_code = -self.child.signalstatus
        else:
            self.exit_code = self.child.exitstatus
        return self.exit_code

    def close(self):
        if self.child.isalive():
            self.child.terminate(force=True)
        self.child.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run_call(board, user, *options, env=None):
    """A call of the named caller at the board's keyboard, run by the board stand-in as PCBoard
    would: PCBOARD.SYS written for the caller, then the door started in the board directory.
    Later options win over --local (a --speed, for instance)."""
    return Door(["call", board.dir, user, "--local", "--door", door_binary(), *options],
                program=board_tool(), env=env)


def run_local(board, *extra, env=None):
    """Starts the door in LOCAL mode on the board as a sysop's batch file would: from the
    board's directory, so the relative story list path of the configuration lands there."""
    return Door([Board.CONFIG_NAME, board.dir, *extra, "LOCAL"], cwd=board.dir, env=env)


def modem_line(test):
    """The environment of a caller on a modem: a pty on COM1 whose far end the test holds
    open, so the line keeps its carrier (the local keyboard answers for the caller)."""
    master, slave = os.openpty()
    test.addCleanup(lambda: (os.close(slave), os.close(master)))
    return {"LTL_COM1": os.ttyname(slave)}
