"""A remote caller: the door run by the board stand-in with a scripted caller on its line (a
Unix socket, or a pty), the caller's screen read through pyte from CP437 bytes, the sysop's
screen from the door's own terminal."""

import os
import random
import select
import socket
import sys
import tempfile
import time
import unittest

import pyte

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402
from test_stories import MENU_PROMPT, PAUSE, MORE, tale  # noqa: E402

CALLER = "SYSOP"
TITLE_PROMPT = "Title, (Enter)=abort?"
ADD_TO = "Number of story to add to"
FULL_SCREEN = "Use Full Screen Editor"
VISUAL_EDITOR = "(Escape)=Exit"
COMMAND_PROMPT = "Message Entry Command?"
ABORT = "Abort message entry"
CARRIER_LOST = "Carrier Lost ..."
# Far more than the socket's buffers hold.
LONG_LINES = 25000  # non-stop lasts 30000 lines


class CallerScreen:
    """What the caller's terminal shows: the line's bytes decoded as CP437 into pyte."""

    def __init__(self, read_fd, write):
        self.door = None
        self.emulate = True  # off for long streams: pyte is slow, the bytes are enough
        self.read_fd = read_fd
        self.write = write
        self.screen = harness.DoorScreen(harness.COLS, harness.ROWS)
        self.stream = pyte.Stream(self.screen)
        self.received = bytearray()
        self.closed = False

    def pump(self, wait=0.05, reads=None):
        """Reads what has come, or only `reads` pieces of it: a test that stops reading
        somewhere in a long stream must not have read on to its end."""
        if self.door is not None:
            self.door.pump(0)  # the sysop's screen is read too, or the door blocks writing it
        while not self.closed and reads != 0:
            ready, _, _ = select.select([self.read_fd], [], [], wait)
            if not ready:
                return
            try:
                data = os.read(self.read_fd, 65536)
            except OSError:
                data = b""
            if not data:
                self.closed = True
                return
            self.received += data
            if self.emulate:
                self.stream.feed(data.decode("cp437"))
            wait = 0
            if reads is not None:
                reads -= 1

    def text(self):
        return "\n".join(self.screen.display)

    def wait_for_text(self, text, timeout=harness.DEFAULT_TIMEOUT):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump()
            if text in self.text():
                return
        raise AssertionError(f"caller never saw {text!r}; screen:\n{self.text()}")

    def wait_for_bytes(self, data, timeout=harness.DEFAULT_TIMEOUT):
        """Reads a piece at a time until data has come (in the last 200 kB, or since), and no
        further."""
        end = time.monotonic() + timeout
        searched = max(0, len(self.received) - 200000)
        while self.received.find(data, searched) < 0:
            if time.monotonic() > end or self.closed:
                raise AssertionError(f"caller never got {data!r} (closed {self.closed}, tail {bytes(self.received[-120:])!r})")
            searched = max(0, len(self.received) - len(data) + 1)
            self.pump(reads=1)

    def send(self, data):
        self.write(data.encode("cp437") if isinstance(data, str) else data)


class RemoteCallerTest(unittest.TestCase):

    def setUp(self):
        if not harness.board_tool():
            self.skipTest("the board stand-in (YARNLOOM_BOARD_BIN) is not built")
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        self.board.write_config(("INTERRUPT", "STORIES.DAT", "50", "20"))

    def call_on_socket(self, line_options=""):
        """The door on a socket line: the board stand-in connects to our listening socket."""
        where = tempfile.mkdtemp(prefix="ltl-")
        path = os.path.join(where, "line")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(path)
        listener.listen(1)
        options = ["--connect", path]
        if line_options:
            options += ["--line-options", line_options]
        door = harness.Door(["call", self.board.dir, CALLER, "--door", harness.door_binary(),
                             *options], program=harness.board_tool())
        self.addCleanup(door.close)
        listener.settimeout(10)
        conn, _ = listener.accept()
        listener.close()
        os.unlink(path)
        os.rmdir(where)
        self.addCleanup(conn.close)
        caller = CallerScreen(conn.fileno(), conn.sendall)
        caller.socket = conn
        caller.door = door
        return door, caller

    def call_on_pty(self):
        master, slave = os.openpty()
        slave_path = os.ttyname(slave)
        door = harness.Door(["call", self.board.dir, CALLER, "--door", harness.door_binary()],
                            program=harness.board_tool(), env={"LTL_COM1": slave_path})
        self.addCleanup(door.close)
        # The test keeps its slave open: a master whose slaves all closed reads EIO.
        self.addCleanup(lambda: (os.close(slave), os.close(master)))
        caller = CallerScreen(master, lambda data: os.write(master, data))
        caller.door = door
        return door, caller

    def long_story(self, lines=400):
        self.write_stories_with(["Line %05d of a long story, told to the end." % n
                                 for n in range(1, lines + 1)])

    def write_stories_with(self, text_lines):
        story_files.write_stories(self.board.dir, {1: tale("Remote tale")})
        story_files.write_story_text(self.board.dir, "STORY1.TXT", text_lines)

    def test_the_caller_gets_the_menu_and_reads_a_story_on_a_socket_and_on_a_pty(self):
        self.write_stories_with(["Once upon a time \u2591\u2592\u2593 in CP437,", "the end."])
        for start in (self.call_on_socket, self.call_on_pty):
            with self.subTest(line=start.__name__):
                door, caller = start()
                caller.wait_for_text(MENU_PROMPT)
                door.wait_for_text(MENU_PROMPT)  # the sysop sees the same
                caller.send("r\r")
                caller.wait_for_text("Number of story to read")
                caller.send("1\r")
                caller.wait_for_text("Once upon a time \u2591\u2592\u2593 in CP437,")
                caller.wait_for_text(PAUSE)
                door.wait_for_text("Once upon a time \u2591\u2592\u2593 in CP437,")
                caller.send("\r")
                caller.wait_for_text(MENU_PROMPT)
                caller.send("q\r")
                self.assertEqual(door.wait_exit(), 0)

    def test_utf8_line_option_sends_utf8(self):
        self.write_stories_with(["Shades \u2591\u2592\u2593."])
        door, caller = self.call_on_socket(",utf8")
        caller.wait_for_text(MENU_PROMPT)
        caller.send("r\r1\r")
        end = time.monotonic() + 10
        while "Shades ".encode() + "\u2591\u2592\u2593".encode() not in caller.received:
            self.assertLess(time.monotonic(), end, caller.received[-200:])
            caller.pump()
        door.wait_for_text("Shades \u2591\u2592\u2593.")

    def test_dropping_the_line_at_the_menu_shows_carrier_lost_and_ends_the_call(self):
        door, caller = self.call_on_socket()
        caller.wait_for_text(MENU_PROMPT)
        caller.socket.close()
        door.wait_for_text(CARRIER_LOST, timeout=5)
        self.assertEqual(door.wait_exit(timeout=10), 0)

    def test_a_received_e3h_and_random_bytes_never_reach_the_door(self):
        door, caller = self.call_on_socket(",telnet")
        caller.wait_for_text(MENU_PROMPT)
        rng = random.Random(10)
        # No letters and no Enter: nothing that would choose a command.
        noise = bytes(b for b in (rng.randrange(256) for _ in range(2000))
                      if not (0x41 <= (b & 0xDF) <= 0x5A) and b not in (0x0D, 0x0A))
        caller.send(b"\xe3" + noise + b"\xff")  # IAC at the end of a read
        time.sleep(0.2)
        caller.send(b"\xfb")                    # ... its command completed by the next read
        caller.send(b"\xff\xfa\x18" + b"x" * 300)  # sub-negotiation never closed by SE
        time.sleep(0.2)
        caller.send(b"\r")
        caller.pump(0.3)
        caller.send(b"\xff\xf0q\r")
        self.assertEqual(door.wait_exit(timeout=15), 0)
        self.assertIsNone(door.find_text(CARRIER_LOST))

    def start_long_read(self):
        """A story far longer than the socket's buffers, read non-stop by a caller whose
        terminal takes the bytes as they come."""
        self.long_story(LONG_LINES)
        door, caller = self.call_on_socket()
        caller.wait_for_text(MENU_PROMPT)
        caller.send("r\r")
        caller.wait_for_text("Number of story to read")
        caller.send("1\r")
        caller.wait_for_text(MORE)
        caller.emulate = False
        caller.send("ns\r")
        return door, caller

    def test_ctrl_k_cancels_a_long_listing_and_shows_the_mark(self):
        door, caller = self.start_long_read()
        caller.wait_for_bytes(b"Line 00100 ")
        # The caller reads nothing for a moment: the door's sends wait at the 2700 mark.
        time.sleep(0.5)
        caller.send(b"\x0b")
        caller.wait_for_bytes(b"^K")
        caller.wait_for_bytes(PAUSE.encode())
        self.assertNotIn(b"Line %d " % LONG_LINES, caller.received)
        door.wait_for_text("^K")
        caller.send("\r")
        caller.wait_for_bytes(MENU_PROMPT.encode())
        caller.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

    def test_xoff_stops_output_and_the_next_byte_resumes_it(self):
        door, caller = self.start_long_read()
        caller.wait_for_bytes(b"Line 00100 ")
        # The caller reads nothing for a moment, so the door is still in the middle of the
        # story (waiting at the 2700 mark) when the pause arrives.
        time.sleep(0.5)
        caller.send(b"\x13")
        # What was on its way when the pause arrived still comes; then nothing. The caller
        # and the sysop's screen are both read all along, so only the pause holds the door.
        paused_at = self.wait_until_quiet(caller)
        watch_until = time.monotonic() + 1.5
        while time.monotonic() < watch_until:
            caller.pump()
        self.assertEqual(len(caller.received), paused_at, "bytes were sent while paused")
        self.assertFalse(caller.closed)
        self.assertNotIn(b"Line %05d " % LONG_LINES, caller.received)
        self.resume_to_the_end(door, caller, paused_at)
        self.assertIsNone(door.find_text(CARRIER_LOST))

    def resume_to_the_end(self, door, caller, paused_at):
        """Any byte resumes, and is not taken as a key: the story runs on to its end, and the
        call goes back to the menu and ends."""
        caller.send(b"x")
        caller.wait_for_bytes(b"Line %05d " % LONG_LINES, timeout=60)
        caller.wait_for_bytes(PAUSE.encode())
        self.assertGreater(len(caller.received), paused_at)
        caller.send("\r")
        caller.wait_for_bytes(MENU_PROMPT.encode())
        caller.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

    def wait_until_quiet(self, caller, quiet=0.5, limit=10):
        """Reads until nothing came for `quiet` seconds; how many bytes had come by then."""
        end = time.monotonic() + limit
        quiet_since = time.monotonic()
        size = len(caller.received)
        while time.monotonic() - quiet_since < quiet:
            self.assertLess(time.monotonic(), end, "output never stopped")
            caller.pump()
            if len(caller.received) != size:
                size = len(caller.received)
                quiet_since = time.monotonic()
        return size

    def test_a_fast_reader_s_xoff_stops_a_long_read_while_it_is_sent(self):
        # The caller reads all along: the door never waits at the 2700 mark, and the pause
        # must still be seen before the story ends rather than taken as a key afterwards.
        door, caller = self.start_long_read()
        caller.wait_for_bytes(b"Line 00100 ")
        caller.send(b"\x13")
        paused_at = self.wait_until_quiet(caller)
        self.assertFalse(b"Line %05d " % LONG_LINES in caller.received,
                         "the story ran to its end after XOFF")
        self.assertFalse(PAUSE.encode() in caller.received, "the story ran to its pause")
        self.resume_to_the_end(door, caller, paused_at)

    def test_a_fast_reader_s_ctrl_k_cancels_a_long_read_while_it_is_sent(self):
        door, caller = self.start_long_read()
        caller.wait_for_bytes(b"Line 00100 ")
        caller.send(b"\x0b")
        caller.wait_for_bytes(b"^K", timeout=60)
        caller.wait_for_bytes(PAUSE.encode())
        self.assertFalse(b"Line %05d " % LONG_LINES in caller.received,
                         "the story ran to its end after Ctrl-K")
        caller.send("\r")
        caller.wait_for_bytes(MENU_PROMPT.encode())
        caller.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

    def test_the_line_dropped_at_every_prompt_of_l_i_and_r_ends_the_call(self):
        self.long_story(60)
        walks = [
            ("the menu", []),
            ("the list", [("l\r", MENU_PROMPT)]),
            ("the number for I", [("i\r", "Number of story")]),
            ("the information's pause", [("i\r", "Number of story"), ("1\r", PAUSE)]),
            ("the number for R", [("r\r", "Number of story to read")]),
            ("the More prompt", [("r\r", "Number of story to read"), ("1\r", MORE)]),
        ]
        for name, steps in walks:
            with self.subTest(prompt=name):
                log = os.path.join(self.board.dir, "CALLER")
                logged_before = os.path.getsize(log) if os.path.exists(log) else 0
                door, caller = self.call_on_socket()
                caller.wait_for_text(MENU_PROMPT)
                for keys, prompt in steps:
                    caller.send(keys)
                    caller.wait_for_text(prompt)
                started = time.monotonic()
                caller.socket.close()
                # The carrier grace (1 s) and the closing; never hanging.
                self.assertEqual(door.wait_exit(timeout=10), 0)
                self.assertLess(time.monotonic() - started, 6)
                # Shown and logged; the logoff screen that follows may have scrolled it away.
                with open(log, "rb") as f:
                    f.seek(logged_before)
                    self.assertIn(CARRIER_LOST.encode(), f.read())

    def caller_log(self):
        path = os.path.join(self.board.dir, "CALLER")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def board_files(self):
        files = {}
        for name in os.listdir(self.board.dir):
            if name.upper() == "STORIES.DAT" or name.upper().startswith("STORY"):
                with open(os.path.join(self.board.dir, name), "rb") as f:
                    files[name] = f.read()
        return files

    def test_the_line_dropped_at_every_prompt_of_b_and_a_ends_the_call_and_writes_nothing(self):
        self.long_story(60)
        begin = [("b\r", TITLE_PROMPT), ("Dropped tale\r", FULL_SCREEN)]
        add = [("a\r", ADD_TO), ("1\r", FULL_SCREEN)]
        line_editor = [("n\r", " 1:"), ("A line typed before the drop.\r", " 2:")]
        visual = [("y\r", VISUAL_EDITOR), ("Typed before the drop", "Typed before the drop")]
        walks = [
            ("B's title", begin[:1]),
            ("B's choice of editor", begin),
            ("B's line editor", begin + line_editor),
            ("B's visual editor", begin + visual),
            ("B's command prompt", begin + line_editor + [("\r", COMMAND_PROMPT)]),
            ("B's abort question", begin + line_editor + [("\r", COMMAND_PROMPT),
                                                          ("a\r", ABORT)]),
            ("A's story number", add[:1]),
            ("A's choice of editor", add),
            ("A's line editor", add + line_editor),
            ("A's visual editor", add + visual),
            ("A's command prompt", add + visual + [("\x15", COMMAND_PROMPT)]),
        ]
        before = self.board_files()
        self.assertEqual(len(before["STORIES.DAT"]), story_files.RECORD_SIZE)
        for name, steps in walks:
            with self.subTest(prompt=name):
                log_before = self.caller_log()
                door, caller = self.call_on_socket()
                caller.wait_for_text(MENU_PROMPT)
                for keys, prompt in steps:
                    caller.send(keys)
                    caller.wait_for_text(prompt)
                started = time.monotonic()
                caller.socket.close()
                # The carrier grace (1 s) and the closing; never hanging.
                self.assertEqual(door.wait_exit(timeout=10), 0)
                self.assertLess(time.monotonic() - started, 6)
                # What the door draws after the drop may scroll it off the sysop's screen;
                # the caller log keeps it.
                log = self.caller_log()[len(log_before):]
                self.assertEqual(log.count(CARRIER_LOST.encode()), 1, log)
                # No half-written addition, record or claimed story file is left behind.
                self.assertEqual(self.board_files(), before)

    def open_visual_editor_on_story_1(self, line_options=""):
        door, caller = self.call_on_socket(line_options)
        caller.wait_for_text(MENU_PROMPT)
        caller.send("a\r")
        caller.wait_for_text(ADD_TO)
        caller.send("1\r")
        caller.wait_for_text(FULL_SCREEN)
        caller.send("y\r")
        caller.wait_for_text(VISUAL_EDITOR)
        return door, caller

    def save_and_quit(self, door, caller):
        caller.send("\x15")  # Ctrl-U leaves the editor
        caller.wait_for_text(COMMAND_PROMPT)
        caller.send("s\r")
        caller.wait_for_text(MENU_PROMPT)
        caller.send("q\r")
        self.assertEqual(door.wait_exit(timeout=15), 0)
        self.assertIsNone(door.find_text(CARRIER_LOST))

    def saved_addition(self, before):
        """The lines of the one addition saved since before, below its heading."""
        after = self.board_files()
        self.assertEqual(len(after["STORIES.DAT"]), story_files.RECORD_SIZE)
        story = after["STORY1.TXT"]
        self.assertTrue(story.startswith(before["STORY1.TXT"]))
        added = story[len(before["STORY1.TXT"]):]
        self.assertEqual(added.count(b"Additions made by: "), 1, added)
        return added.split(b"\r\n\r\n", 1)[1]

    def test_a_paste_longer_than_the_addition_is_never_taken_as_commands(self):
        # Three lines to an addition: the paste's fourth and fifth lines would answer the
        # command prompt with A and the abort question with yes.
        self.board.write_config(("INTERRUPT", "STORIES.DAT", "3", "20"))
        self.long_story(3)
        before = self.board_files()
        door, caller = self.call_on_socket()
        caller.wait_for_text(MENU_PROMPT)
        for keys, prompt in (("a\r", ADD_TO), ("1\r", FULL_SCREEN), ("n\r", " 1:")):
            caller.send(keys)
            caller.wait_for_text(prompt)
        caller.send("one\rtwo\rthree\rAbort the mission\ryes\r")
        caller.wait_for_text(COMMAND_PROMPT)
        caller.send("s\r")
        caller.wait_for_bytes(MENU_PROMPT.encode())
        caller.send("q\r")
        self.assertEqual(door.wait_exit(timeout=15), 0)
        self.assertNotIn(ABORT, caller.text())
        self.assertEqual(self.saved_addition(before), b"one\r\ntwo\r\nthree\r\n\r\n")

    def test_random_bytes_and_broken_telnet_commands_in_the_visual_editor(self):
        self.long_story(3)
        before = self.board_files()
        door, caller = self.open_visual_editor_on_story_1(",telnet")
        rng = random.Random(11)
        # Anything but the keys that leave the editor or pause the line, and Q, which marks
        # the bytes of the sub-negotiation below.
        leaving = {0x1B, 0x15, 0x1A, 0x13, ord("Q"), ord("q")}
        noise = bytes(b for b in (rng.randrange(256) for _ in range(600)) if b not in leaving)
        caller.send(b"\xe3" + noise + b"\xff")  # IAC at the end of a read
        time.sleep(0.2)
        caller.send(b"\xfb\x01")                # ... its command completed by the next read
        caller.send(b"\xff\xfa\x18" + b"Q" * 300)  # sub-negotiation not closed yet
        time.sleep(0.2)
        caller.pump()
        caller.send(b"\xff\xf0\rAfter the noise.")
        caller.wait_for_text("After the noise.")
        self.save_and_quit(door, caller)
        body = self.saved_addition(before)
        self.assertIn(b"After the noise.\r\n", body)
        self.assertNotIn(b"QQ", body)
        # Only printable characters are stored: no control byte reaches another reader.
        self.assertEqual([b for b in body.replace(b"\r\n", b"") if b < 0x20 or b == 0x7F], [])

    def test_the_line_dropped_in_the_visual_editor_reports_below_the_window(self):
        self.long_story(3)
        door, caller = self.open_visual_editor_on_story_1()
        caller.send("one\rtwo\rthree\x05\x05")  # the cursor back up on line 1
        caller.wait_for_text("three")
        door.wait_for_text("three")
        caller.socket.close()
        door.wait_for_text(CARRIER_LOST, timeout=5)
        self.assertEqual(door.wait_exit(timeout=10), 0)
        # On the sysop's screen the report begins in the row below the window's last (the
        # closing has scrolled the rows above it up since), not in the row below the cursor.
        where = door.find_text(CARRIER_LOST)
        self.assertIsNotNone(where, door.screen_text())
        self.assertEqual(where[1], 0, door.screen_text())
        self.assertEqual(door.row_text(where[0] - 1).strip(), "16:", door.screen_text())

    def test_pc_scan_codes_from_a_remote_caller_move_in_the_visual_editor(self):
        self.long_story(3)
        for line_options in ("", ",telnet"):
            with self.subTest(line=line_options or "plain"):
                before = self.board_files()
                door, caller = self.open_visual_editor_on_story_1(line_options)
                caller.send("one\rtwo")
                caller.wait_for_text("two")
                ext = b"\x00"
                caller.send(ext + b"\x48" + b"X")   # Up: to the end of line 1
                caller.wait_for_text("oneX")
                caller.send(ext + b"\x47" + b"Y")   # Home
                caller.wait_for_text("YoneX")
                # Down keeps the column (after the Y), Left goes back to the start
                caller.send(ext + b"\x50" + ext + b"\x4b" + b"Z")
                caller.wait_for_text("Ztwo")
                caller.send(ext + b"\x3b" + b"!")   # F1 is the sysop's, nothing to the caller
                caller.wait_for_text("Z!two")
                self.save_and_quit(door, caller)
                self.assertEqual(self.saved_addition(before), b"YoneX\r\nZ!two\r\n\r\n")

    # -- a paste far longer than the receive ring ----------------------------------------

    def paste(self, caller, data, timeout=30.0):
        """Writes the paste as fast as the line takes it, reading all the while what comes
        back (a caller who stopped reading would hold the door's echo up)."""
        fd = caller.read_fd
        os.set_blocking(fd, False)
        sent = 0
        end = time.monotonic() + timeout
        try:
            while sent < len(data):
                self.assertLess(time.monotonic(), end, "the paste stuck at %d of %d bytes"
                                % (sent, len(data)))
                _, writable, _ = select.select([], [fd], [], 0.05)
                if writable:
                    try:
                        sent += os.write(fd, data[sent:sent + 65536])
                    except BlockingIOError:
                        pass
                caller.pump(0)
        finally:
            os.set_blocking(fd, True)

    def wait_after(self, caller, start, data, timeout=20.0):
        """Waits until data arrives after byte `start` of what the caller received; returns
        where it ends."""
        end = time.monotonic() + timeout
        while True:
            at = caller.received.find(data, start)
            if at >= 0:
                return at + len(data)
            if time.monotonic() > end or caller.closed:
                raise AssertionError("caller never got %r (tail %r)"
                                     % (data, bytes(caller.received[-200:])))
            caller.pump()

    def quiet(self, caller, seconds=0.5, timeout=20.0):
        """Reads until nothing has come for a moment."""
        end = time.monotonic() + timeout
        size = len(caller.received)
        quiet_since = time.monotonic()
        while time.monotonic() - quiet_since < seconds:
            self.assertLess(time.monotonic(), end, "the door never went quiet")
            caller.pump()
            if len(caller.received) != size:
                size = len(caller.received)
                quiet_since = time.monotonic()

    def paste_into_editor(self, start_call, visual, lines, limit):
        """The lines pasted at once into an editor whose additions hold `limit` lines, then
        saved; returns the pasted lines and the saved ones."""
        self.board.write_config(("INTERRUPT", "STORIES.DAT", str(limit), "20"))
        self.long_story(3)
        before = self.board_files()
        door, caller = start_call()
        caller.wait_for_text(MENU_PROMPT)
        caller.send("a\r")
        caller.wait_for_text(ADD_TO)
        caller.send("1\r")
        caller.wait_for_text(FULL_SCREEN)
        caller.send("y\r" if visual else "n\r")
        caller.wait_for_text(VISUAL_EDITOR if visual else " 1:")
        caller.emulate = False  # pages of echo: the bytes are enough
        ending = "\r\n" if getattr(caller, "telnet", False) else "\r"
        mark = len(caller.received)
        text = "".join(line + ending for line in lines)
        if visual and len(lines) == limit:
            text = text[:-len(ending)]  # the last line needs no line after it
        self.paste(caller, text.encode("cp437"))
        self.quiet(caller)
        if visual:
            caller.send("\x15")  # Ctrl-U leaves the editor
        mark = self.wait_after(caller, mark, COMMAND_PROMPT.encode())
        self.quiet(caller)
        caller.send("s\r")
        self.wait_after(caller, mark, MENU_PROMPT.encode())
        caller.send("q\r")
        self.assertEqual(door.wait_exit(timeout=15), 0)
        self.assertIsNone(door.find_text(CARRIER_LOST))
        saved = self.saved_addition(before).split(b"\r\n")
        return [line.encode("cp437") for line in lines], saved

    def paste_lines_kinds(self):
        def telnet_socket():
            door, caller = self.call_on_socket(",telnet")
            caller.telnet = True
            return door, caller
        return (("socket", self.call_on_socket), ("telnet socket", telnet_socket),
                ("pty", self.call_on_pty))

    def test_a_paste_of_twice_the_receive_ring_fills_an_addition_whole_in_both_editors(self):
        lines = pasted_lines(lines=MOST_LINES, shortest=55)
        self.assertGreater(sum(len(line) + 1 for line in lines), 1.9 * 3000)
        for visual in (True, False):
            for kind, start_call in self.paste_lines_kinds():
                with self.subTest(line=kind, editor="visual" if visual else "line"):
                    pasted, saved = self.paste_into_editor(start_call, visual, lines,
                                                           MOST_LINES)
                    self.assertEqual(saved[:MOST_LINES], pasted)
                    self.assertEqual([line for line in saved[MOST_LINES:] if line], [])

    def test_a_long_paste_into_the_visual_editor_keeps_its_first_lines_up_to_the_limit(self):
        for kind, start_call in self.paste_lines_kinds():
            with self.subTest(line=kind):
                pasted, saved = self.paste_into_editor(start_call, True, pasted_lines(),
                                                       PASTE_LIMIT)
                self.assertEqual(saved[:PASTE_LIMIT], pasted[:PASTE_LIMIT])
                self.assertEqual([line for line in saved[PASTE_LIMIT:] if line], [])

    def test_a_long_paste_into_the_line_editor_keeps_its_first_lines_and_runs_none(self):
        for kind, start_call in self.paste_lines_kinds():
            with self.subTest(line=kind):
                pasted, saved = self.paste_into_editor(start_call, False, pasted_lines(),
                                                       PASTE_LIMIT)
                self.assertEqual(saved[:PASTE_LIMIT], pasted[:PASTE_LIMIT])
                self.assertEqual([line for line in saved[PASTE_LIMIT:] if line], [])


PASTE_LIMIT = 12  # lines per addition for the 64 KB paste dialogues
MOST_LINES = 98   # the most lines an addition may have
PASTE_WORDS = ("loom", "thread", "weft", "warp", "shuttle", "spindle", "yarn", "tale", "night",
               "river", "lantern", "harbour", "quiet", "bright", "woven", "old", "stitch",
               "and", "the", "of", "by", "under", "every", "morning", "story", "kept")


def pasted_lines(size=65536, lines=None, shortest=0):
    """Lines of words, none longer than 60 characters nor shorter than `shortest`, together
    at least size bytes (or `lines` of them)."""
    rng = random.Random(1991)
    result = []
    total = 0
    while (total < size) if lines is None else (len(result) < lines):
        line = rng.choice(PASTE_WORDS).capitalize()
        while True:
            word = rng.choice(PASTE_WORDS)
            if len(line) + 1 + len(word) > 60:
                if len(line) >= shortest:
                    break
                word = "x" * (60 - len(line) - 1)
            line += " " + word
        line = (line + rng.choice((".", ",", ";", "!", "?", "")))[:60]
        result.append(line)
        total += len(line) + 1
    return result


    def test_terminal_keys_from_a_remote_caller_act_or_are_dropped_whole(self):
        self.long_story(3)
        before = self.board_files()
        door, caller = self.call_on_socket()
        caller.wait_for_text(MENU_PROMPT)
        caller.send("a\r")
        caller.wait_for_text(ADD_TO)
        caller.send("\x1b[A1\r")  # Up at a prompt types nothing: the answer is 1
        caller.wait_for_text(FULL_SCREEN)
        caller.send("y\r")
        caller.wait_for_text(VISUAL_EDITOR)
        caller.send("abc")
        caller.wait_for_text("abc")
        caller.send("\x1b[1~X")  # Home as VT220, PuTTY and screen send it
        caller.wait_for_text("Xabc")
        caller.send("\x1b[3~")  # Del
        caller.wait_for_text("Xbc")
        caller.send("\x1b[4~\x1b[15~Z")  # End, then F5, which does nothing
        caller.wait_for_text("XbcZ")
        self.save_and_quit(door, caller)
        self.assertEqual(self.saved_addition(before), b"XbcZ\r\n\r\n")

if __name__ == "__main__":
    unittest.main()
