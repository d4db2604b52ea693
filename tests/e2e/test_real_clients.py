"""Callers on clients and terminals nobody here wrote, each run in a pty whose screen is read
through pyte: PuTTY's plink in telnet mode, a telnet client that refuses every option, nc as a
raw client (all through `serve`), picocom on one end of a pty pair socat makes, the door on
the other end as COM1, and the sysop's console inside tmux with TERM=screen and
TERM=tmux-256color. Each caller logs on where that applies, sees the menu, reads a story,
begins one in the line editor, adds to one in the full screen editor, pastes 64 kB into the
line editor (and, in the long form, REAL_CLIENTS_LONG=1, into the full screen editor too) and
drops the line in the middle of an addition; the story files are read back.
A client that is not installed skips its test and says which package it needs
(scripts/install-deps.sh installs them all)."""

import importlib.util
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402
from door_texts import (ADD_TO, COMMAND_PROMPT, FULL_SCREEN, MENU_PROMPT,  # noqa: E402
                        SEPARATOR, TITLE_PROMPT)
from remote_caller import RemoteCaller, Server  # noqa: E402
from save_faults import Dialogue  # noqa: E402
from test_chat import CHAT_ENDED, CHAT_INTRO  # noqa: E402
from test_remote_caller import pasted_lines  # noqa: E402

READ = "Number of story to read (Enter)=none?"
CONTINUE = "Press (Enter) to continue:"
VISUAL_EDITOR = "(Escape)=Exit"
MENU_LINES = ("(A)dd to a story", "(B)egin a new story", "(I)nformation on story",
              "(L)ist stories", "(Q)uit to PCBoard", "(R)ead a story")
STORY_LINE = "Once upon a time a loom wove stories."
PASSWORD = "LOOM"
CALLER = "REAL CLIENT"
LIMIT = 12  # lines per addition: a 64 kB paste is far more
TIMEOUT = 60.0  # a loaded machine, a slow client
# The long form (REAL_CLIENTS_LONG=1, as scripts/proof.sh runs it) pastes into the full screen
# editor too.
LONG = os.environ.get("REAL_CLIENTS_LONG") == "1"


def need(program, package):
    path = shutil.which(program)
    if not path:
        raise unittest.SkipTest("%s is not installed (Debian's %s; scripts/install-deps.sh)"
                                % (program, package))
    return path


class Terminal(harness.Door):
    """A client or terminal program in a pty of 80x25; other screens (the sysop's) are read
    along with it, so that no program blocks writing to a screen nobody reads."""

    def __init__(self, program, args, env=None, others=()):
        super().__init__(args, env=env, program=program)
        self.others = list(others)

    def pump(self, wait=0.05):
        for other in self.others:
            other.pump(0)
        return super().pump(wait)

    def paste(self, data, timeout=TIMEOUT):
        """Types data as fast as the client takes it, reading its screen all the while."""
        fd = self.child.child_fd
        sent = 0
        end = time.monotonic() + timeout
        os.set_blocking(fd, False)
        try:
            while sent < len(data):
                if time.monotonic() > end:
                    raise AssertionError("the paste stuck at %d of %d bytes" % (sent, len(data)))
                _, writable, _ = select.select([], [fd], [], 0.05)
                if writable:
                    try:
                        sent += os.write(fd, data[sent:sent + 4096])
                    except BlockingIOError:
                        pass
                self.pump(0)
        finally:
            os.set_blocking(fd, True)

    def quiet(self, seconds=1.0, timeout=TIMEOUT):
        """Reads until nothing has come for a moment."""
        end = time.monotonic() + timeout
        size = len(self.output)
        since = time.monotonic()
        while time.monotonic() - since < seconds:
            if time.monotonic() > end:
                raise AssertionError("the screen never went quiet")
            self.pump()
            if len(self.output) != size:
                size, since = len(self.output), time.monotonic()


class Dialogues:
    """The dialogue every caller goes through, on whatever terminal shows the door."""

    def setUp(self):
        if not harness.board_tool():
            self.skipTest("the board stand-in (YARNLOOM_BOARD_BIN) is not built")
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        with open(self.board.config_path, "rb") as f:
            driver = f.read().split(b"\r\n")[0].decode()
        self.board.write_config((driver, "STORIES.DAT", str(LIMIT), "20"))
        with open(os.path.join(self.board.dir, "STORY1.TXT"), "wb") as f:
            f.write(STORY_LINE.encode() + b"\r\nThe end.\r\n")
        story_files.write_story_list(os.path.join(self.board.dir, "STORIES.DAT"), [
            story_files.story_record(title="The Loom", display_file_name="STORY1.TXT",
                                     author="Mary Smith", last_update="01-02-91",
                                     last_addition_by="Mary Smith", start_date="01-02-91")])

    def story_text(self, name="STORY1.TXT"):
        return harness.read(os.path.join(self.board.dir, name))

    def additions(self, name="STORY1.TXT"):
        """The lines of each addition in a story text, in order."""
        parts = self.story_text(name).split(SEPARATOR + b"\r\n")[1:]
        return [part.split(b"\r\n")[2:-2] for part in parts]

    def the_menu(self, term):
        talk = Dialogue(term)
        talk.wait(lambda: talk.unanswered(MENU_PROMPT), "the menu")
        for line in MENU_LINES:
            self.assertIsNotNone(term.find_text(line), "%r not on the menu:\n%s"
                                 % (line, term.screen_text()))
        return talk

    def read_a_story(self, talk):
        talk.answer(MENU_PROMPT, "r\r")
        talk.answer(READ, "1\r")
        talk.wait(lambda: talk.door.find_text(STORY_LINE), "the story's text")
        talk.back_to_menu()

    def begin_in_the_line_editor(self, talk, ending):
        talk.answer(MENU_PROMPT, "b\r")
        talk.answer(TITLE_PROMPT, "Woven Anew\r")
        talk.answer(FULL_SCREEN, "n\r")
        talk.wait(lambda: talk.door.find_text(" 1:"), "the line editor")
        talk.door.send("A first line typed.%sAnd a second.%s%s" % (ending, ending, ending))
        talk.answer(COMMAND_PROMPT, "s\r")
        talk.back_to_menu()
        records = story_files_records(self.board.dir)
        self.assertEqual([r for r in records if r.startswith("Woven Anew")], ["Woven Anew"])

    def add_in_the_full_screen_editor(self, talk):
        talk.answer(MENU_PROMPT, "a\r")
        talk.answer(ADD_TO, "1\r")
        talk.answer(FULL_SCREEN, "y\r")
        talk.wait(lambda: talk.door.find_text(VISUAL_EDITOR), "the full screen editor")
        talk.door.send("Typed on a real client")
        talk.wait(lambda: talk.door.find_text("Typed on a real client"), "the typed line")
        talk.door.send("\x15")  # Ctrl-U: to the command prompt
        talk.answer(COMMAND_PROMPT, "s\r")
        talk.back_to_menu()
        self.assertEqual(self.additions()[-1], [b"Typed on a real client"])

    def paste_64_kb(self, talk, ending, visual=False):
        lines = pasted_lines()
        talk.answer(MENU_PROMPT, "a\r")
        talk.answer(ADD_TO, "1\r")
        talk.answer(FULL_SCREEN, "y\r" if visual else "n\r")
        talk.wait(lambda: talk.door.find_text(VISUAL_EDITOR if visual else " 1:"),
                  "the editor")
        talk.door.paste("".join(line + ending for line in lines).encode())
        talk.door.quiet()
        if visual:
            talk.door.send("\x15")  # Ctrl-U: to the command prompt
        talk.wait(lambda: talk.unanswered(COMMAND_PROMPT), "the command prompt after the paste")
        talk.answer(COMMAND_PROMPT, "s\r")
        talk.back_to_menu()
        self.assertEqual(self.additions()[-1], [line.encode() for line in lines[:LIMIT]])

    def begin_an_addition_for_the_drop(self, talk):
        """An addition typed but not saved: the drop that follows must leave nothing of it."""
        self.before_drop = self.story_text()
        talk.answer(MENU_PROMPT, "a\r")
        talk.answer(ADD_TO, "1\r")
        talk.answer(FULL_SCREEN, "n\r")
        talk.wait(lambda: talk.door.find_text(" 1:"), "the line editor")
        talk.door.send("Never saved")
        talk.wait(lambda: talk.door.find_text("Never saved"), "the unsaved line")

    def whole_after_the_drop(self):
        self.assertEqual(self.story_text(), self.before_drop)
        self.assertEqual([n for n in os.listdir(self.board.dir)
                          if n.upper().endswith(".RBK") or n.lower().endswith(".tmp")], [])

    def the_call(self, talk, ending="\r"):
        self.read_a_story(talk)
        self.begin_in_the_line_editor(talk, ending)
        self.add_in_the_full_screen_editor(talk)
        self.paste_64_kb(talk, ending)
        if LONG:
            self.paste_64_kb(talk, ending, visual=True)
        self.begin_an_addition_for_the_drop(talk)

    def set_first_function_key_text(self):
        """HELP as the first of the board's ten function-key texts, which Shift-F1 types."""
        dat = os.path.join(self.board.dir, "PCBOARD.DAT")
        lines = harness.read(dat).split(b"\r\n")
        lines[96] = b"HELP"
        with open(dat, "wb") as f:
            f.write(b"\r\n".join(lines))

    def sysop_keys(self, term):
        """Home, Alt-X, PgUp, PgDn, Shift-F1 and F10 at the local console; press(term, key)
        is how the terminal under test types a key of xdotool's name."""
        self.press(term, "Home")
        term.wait_for_text("F2=Lkout F3=Print F4=Page F5=DOS", row=24, timeout=TIMEOUT)
        self.press(term, "alt+x")
        term.wait_for_text("(Home)=Help", row=24, timeout=TIMEOUT)
        self.press(term, "Prior")
        term.wait_until(lambda: term.row_text(24).startswith(" Areas:"), TIMEOUT,
                        "the areas view")
        self.press(term, "Next")
        term.wait_for_text("P/W: ", row=23, timeout=TIMEOUT)
        talk = Dialogue(term)
        talk.answer(MENU_PROMPT, "r\r")
        talk.wait(lambda: talk.unanswered(READ), "the read question")
        self.press(term, "shift+F1")  # the board's first function-key text
        talk.wait(lambda: term.find_text(READ + " HELP"), "the function-key text")
        talk.back_to_menu()
        self.press(term, "F10")  # the sysop's chat, which only the sysop's Esc ends
        talk.wait(lambda: term.find_text(CHAT_INTRO), "the chat")
        self.press(term, "Escape")
        talk.wait(lambda: term.find_text(CHAT_ENDED), "the chat's end")
        self.press(term, "Return")  # an empty answer: the menu asks again


def story_files_records(board_dir):
    """The titles of the active records of the story list."""
    data = harness.read(os.path.join(board_dir, "STORIES.DAT"))
    size = story_files.RECORD_SIZE
    records = [data[i:i + size] for i in range(0, len(data) - size + 1, size)]
    return [r[37:37 + r[36]].decode("cp437") for r in records if r[148]]


class TelnetClientsTest(Dialogues, unittest.TestCase):
    """Clients on `serve`'s telnet port, one node, so that a drop must free it again."""

    def serve(self):
        subprocess.run([harness.board_tool(), "user", "add", self.board.dir, CALLER,
                        "--password", PASSWORD, "--page-length", "0"], check=True,
                       stdout=subprocess.DEVNULL)
        server = Server(os.path.abspath(harness.board_tool()), self.board.dir, 1,
                        harness.door_env())
        self.addCleanup(server.close)
        return server

    def call(self, program, args, ending):
        server = self.serve()
        term = Terminal(program, [a.replace("PORT", str(server.port)) for a in args])
        self.addCleanup(term.close)
        talk = Dialogue(term)
        term.wait_for_text("What is your name?", timeout=TIMEOUT)
        term.send(CALLER.lower() + "\r")
        talk.answer("Password?", PASSWORD + "\r")
        self.the_menu(term)
        self.the_call(talk, ending)
        term.close()  # the client gone in the middle of an addition
        # The node is free again: the next caller is asked their name.
        deadline = time.monotonic() + TIMEOUT
        while True:
            try:
                caller = RemoteCaller(server.port)
                caller.wait_for("What is your name?", timeout=5)
                caller.close()
                break
            except AssertionError:
                caller.close()
                self.assertLess(time.monotonic(), deadline, "the node was never freed")
                time.sleep(0.25)  # each refusal is a line of serve's log: not a flood of them
        self.whole_after_the_drop()

    def test_putty_plink_in_telnet_mode(self):
        plink = need("plink", "putty-tools")
        self.call(plink, ["-telnet", "-P", "PORT", "127.0.0.1"], "\r")

    def test_a_telnet_client_that_refuses_every_option(self):
        if importlib.util.find_spec("telnetlib") is None:
            self.skipTest("Python's telnetlib is missing (Debian's python3 up to 3.12 has it)")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "refusing_telnet.py")
        self.call("/usr/bin/python3", [script, "127.0.0.1", "PORT"], "\r\n")

    def test_nc_as_a_raw_client(self):
        nc = need("nc", "netcat-openbsd")
        # nc leaves its terminal as it is: raw, no echo, as a terminal program would set it.
        self.call("/bin/sh", ["-c", "stty raw -echo; exec %s 127.0.0.1 PORT" % nc], "\r")


class PicocomTest(Dialogues, unittest.TestCase):
    """picocom on one end of a pty pair socat makes; the door has the other end as COM1."""

    def test_picocom_on_a_socat_pty_pair(self):
        socat = need("socat", "socat")
        picocom = need("picocom", "picocom")
        where = tempfile.mkdtemp(prefix="ltl-ptys-")
        self.addCleanup(shutil.rmtree, where, True)
        line, far = os.path.join(where, "line"), os.path.join(where, "far")
        pair = subprocess.Popen([socat, "pty,raw,echo=0,link=" + line,
                                 "pty,raw,echo=0,link=" + far],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (pair.poll() is None and pair.kill(), pair.wait()))
        deadline = time.monotonic() + TIMEOUT
        while not (os.path.exists(line) and os.path.exists(far)):
            self.assertLess(time.monotonic(), deadline, "socat made no ptys")
            time.sleep(0.05)
        sysop = harness.Door(["call", self.board.dir, "SYSOP", "--door", harness.door_binary(),
                              "--speed", "38400"], program=harness.board_tool(),
                             env={"LTL_COM1": os.path.realpath(line)})
        self.addCleanup(sysop.close)
        term = Terminal(picocom, ["-q", "-b", "38400", far], others=[sysop])
        self.addCleanup(term.close)
        talk = self.the_menu(term)
        self.the_call(talk)
        pair.kill()  # the line gone: both ptys close
        self.assertEqual(sysop.wait_exit(timeout=TIMEOUT), 0)
        self.whole_after_the_drop()


class TmuxTerminal(Terminal):
    """tmux in a pty, its screen read from tmux itself (capture-pane): tmux is the terminal
    under test, and an emulator of its own output in between could drift from it."""

    def __init__(self, tmux, socket_name, args):
        super().__init__(tmux, ["-L", socket_name, *args])
        self.tmux = [tmux, "-L", socket_name]
        self.pane = [""] * harness.ROWS

    def pump(self, wait=0.05):
        running = super().pump(wait)
        if wait:  # not in the middle of a paste
            text = subprocess.run(self.tmux + ["capture-pane", "-p"], capture_output=True,
                                  text=True).stdout.split("\n")
            cursor = subprocess.run(self.tmux + ["display-message", "-p",
                                                 "#{cursor_x} #{cursor_y}"],
                                    capture_output=True, text=True).stdout.split()
            if len(cursor) == 2:
                self.pane = (text + [""] * harness.ROWS)[:harness.ROWS]
                self.screen.cursor.x, self.screen.cursor.y = int(cursor[0]), int(cursor[1])
        return running

    def row_text(self, row):
        return self.pane[row].rstrip()


class TmuxTest(Dialogues, unittest.TestCase):
    """The sysop's console inside tmux, its TERM screen or tmux-256color; keys are typed as
    xterm sends them and tmux passes them on in its own terminal's forms."""

    def console(self, term_name):
        tmux = need("tmux", "tmux")
        socket_name = "ltl-%d-%s" % (os.getpid(), term_name)
        conf = os.path.join(self.board.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g default-terminal %s\nset -g status off\nset -g escape-time 50\n"
                    % term_name)
        door = "cd %s && exec %s %s %s LOCAL" % (self.board.dir, harness.door_binary(),
                                                 harness.Board.CONFIG_NAME, self.board.dir)
        self.addCleanup(subprocess.run, [tmux, "-L", socket_name, "kill-server"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        term = TmuxTerminal(tmux, socket_name, ["-f", conf, "new-session", door])
        self.addCleanup(term.close)
        return term, tmux, socket_name

    # The sysop's keys as xterm sends them; tmux passes them on in its own terminal's forms.
    KEYS = {"Home": "\x1b[H", "alt+x": "\x1bx", "Prior": "\x1b[5~", "Next": "\x1b[6~",
            "shift+F1": "\x1b[1;2P", "F10": "\x1b[21~", "Escape": "\x1b", "Return": "\r"}

    def press(self, term, key):
        term.send(self.KEYS[key])

    def run_console(self, term_name):
        self.set_first_function_key_text()
        term, tmux, socket_name = self.console(term_name)
        talk = self.the_menu(term)
        self.sysop_keys(term)
        self.the_call(talk)
        pane = subprocess.run([tmux, "-L", socket_name, "list-panes", "-F", "#{pane_pid}"],
                              capture_output=True, text=True).stdout.split()
        subprocess.run([tmux, "-L", socket_name, "kill-server"])  # the console's hang-up
        deadline = time.monotonic() + TIMEOUT
        while any(os.path.exists("/proc/%s" % pid) for pid in pane):
            self.assertLess(time.monotonic(), deadline, "the door outlived its terminal")
            time.sleep(0.05)
        self.whole_after_the_drop()

    def test_tmux_with_term_screen(self):
        self.run_console("screen")

    def test_tmux_with_term_tmux_256color(self):
        self.run_console("tmux-256color")


class XtermScreen:
    """xterm under Xvfb running the door in LOCAL mode, the keys typed by xdotool into the
    focused window as a sysop's keyboard would. The screen is read back from xterm's own log
    of what the door wrote (-l -lf), replayed through pyte."""

    def __init__(self, test, xterm_options):
        self.xdotool = need("xdotool", "xdotool")
        xvfb = need("Xvfb", "xvfb")
        xterm = need("xterm", "xterm")
        self.display = free_display()
        self.server = subprocess.Popen([xvfb, self.display, "-screen", "0", "1024x768x24",
                                        "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        test.addCleanup(lambda: (self.server.kill(), self.server.wait()))
        self.env = dict(os.environ, DISPLAY=self.display)
        self.log = os.path.join(test.board.dir, "xterm.log")
        self.screen = harness.DoorScreen(harness.COLS, harness.ROWS)
        self.stream = harness.DoorStream(self.screen)
        self.read_at = 0
        self.output = bytearray()
        door = "cd %s && exec %s %s %s LOCAL" % (test.board.dir, harness.door_binary(),
                                                 harness.Board.CONFIG_NAME, test.board.dir)
        deadline = time.monotonic() + TIMEOUT
        while True:  # the server takes a moment to listen
            self.child = subprocess.Popen(
                [xterm, "-geometry", "80x25", *xterm_options, "-l", "-lf", self.log,
                 "-e", "/bin/sh", "-c", door], env=self.env, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            test.addCleanup(lambda child=self.child: (child.kill(), child.wait()))
            window = self.window()
            if window:
                break
            test.assertLess(time.monotonic(), deadline, "xterm never opened its window")
        # A window just mapped may not take the focus yet.
        while subprocess.run([self.xdotool, "windowfocus", "--sync", window], env=self.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
            test.assertLess(time.monotonic(), deadline, "xterm's window never took the focus")
            time.sleep(0.1)
        self.child.isalive = lambda: self.child.poll() is None

    def window(self):
        deadline = time.monotonic() + 10
        while self.child.poll() is None and time.monotonic() < deadline:
            found = subprocess.run([self.xdotool, "search", "--onlyvisible", "--pid",
                                    str(self.child.pid)],
                                   env=self.env, capture_output=True, text=True).stdout.split()
            if found:
                return found[0]
            time.sleep(0.1)
        return None

    def run(self, args):
        subprocess.run([self.xdotool, *args], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def key(self, *names):
        self.run(["key", "--delay", "30", *names])

    def send(self, text):
        """Types text; a carriage return is the Return key, Ctrl-U the key itself."""
        for n, part in enumerate(text.split("\r")):
            if n:
                self.key("Return")
            for m, piece in enumerate(part.split("\x15")):
                if m:
                    self.key("ctrl+u")
                if piece:
                    self.run(["type", "--delay", "10", piece])

    def paste(self, data):
        """Pastes data as the sysop would: made xterm's selection (by xclip), then Shift-Insert.
        xterm sends each line end of a paste as a carriage return."""
        xclip = need("xclip", "xclip")
        # xclip stays to serve the selection until the display goes; it says so then.
        subprocess.run([xclip, "-selection", "primary", "-i"], input=data, env=self.env,
                       stderr=subprocess.DEVNULL, check=True)
        self.key("shift+Insert")

    quiet = Terminal.quiet

    def pump(self, wait=0.05):
        time.sleep(wait)
        try:
            with open(self.log, "rb") as f:
                f.seek(self.read_at)
                data = f.read()
        except FileNotFoundError:
            data = b""
        self.read_at += len(data)
        self.output.extend(data)
        self.stream.feed(data)
        return self.child.poll() is None

    wait_until = harness.Door.wait_until
    wait_for_text = harness.Door.wait_for_text
    row_text = harness.Door.row_text
    screen_text = harness.Door.screen_text
    find_text = harness.Door.find_text


def free_display():
    """A display number with no server on it."""
    for number in range(60 + os.getpid() % 200, 600):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and \
                not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    raise unittest.SkipTest("no free X display")


class XtermTest(Dialogues, unittest.TestCase):
    """The sysop at xterm's keyboard: its default settings (Alt sets the eighth bit, which the
    door takes as Alt) and with metaSendsEscape (Alt sends Escape first)."""

    def press(self, term, key):
        term.key(key)

    def run_console(self, options):
        self.set_first_function_key_text()
        term = XtermScreen(self, options)
        talk = self.the_menu(term)
        self.sysop_keys(term)
        self.read_a_story(talk)
        self.begin_in_the_line_editor(talk, "\r")
        self.add_in_the_full_screen_editor(talk)
        self.paste_64_kb(talk, "\n")
        self.begin_an_addition_for_the_drop(talk)
        doors = harness.children(term.child.pid)
        self.assertTrue(doors, "no door under xterm")
        term.child.terminate()  # the window closed: the door gets its hang-up
        term.child.wait(timeout=TIMEOUT)
        deadline = time.monotonic() + TIMEOUT
        while any(os.path.exists("/proc/%d" % pid) for pid in doors):
            self.assertLess(time.monotonic(), deadline, "the door outlived its xterm")
            time.sleep(0.05)
        self.whole_after_the_drop()

    def test_xterm_with_its_default_settings(self):
        self.run_console([])

    def test_xterm_with_meta_sends_escape(self):
        self.run_console(["-xrm", "XTerm*metaSendsEscape: true"])


if __name__ == "__main__":
    unittest.main()
