"""A caller's line that goes away, or a caller who stops reading, on both serial drivers: the
door ends within the carrier grace and the hang-up's own waits, sends no prompt after the
drop, and a caller who reads nothing at all ends the call at the output bound, once."""

import os
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402
from door_texts import MENU_PROMPT, FULL_SCREEN, COMMAND_PROMPT, ADD_TO  # noqa: E402
from test_remote_caller import CallerScreen  # noqa: E402
from test_stories import MORE, tale  # noqa: E402

CARRIER_LOST = "Carrier Lost ..."
VISUAL_EDITOR = "(Escape)=Exit"
PAUSE = "Press (Enter) to continue"
# Texts of prompts that must not be drawn once the caller has gone.
PROMPTS = ("More:", PAUSE, MENU_PROMPT, COMMAND_PROMPT, FULL_SCREEN)
CALLER = "SYSOP"
# The carrier's grace second and the hang-up's 500 + 500 ms, with room for a loaded machine.
DROP_BOUND = 4.0


def caller_log(board):
    path = os.path.join(board.dir, "CALLER")
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


class LineTest(unittest.TestCase):
    """A door with a scripted caller on a socket or a pty line; the speeds are equal, so the
    hang-up waits its short time."""

    def setUp(self):
        if not harness.board_tool():
            self.skipTest("the board stand-in (YARNLOOM_BOARD_BIN) is not built")
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        story_files.write_stories(self.board.dir, {1: tale("Long tale")})
        story_files.write_story_text(self.board.dir, "STORY1.TXT",
                                     ["Line %05d of a long story, told to the end." % n
                                      for n in range(1, 401)])

    def start(self, driver, line, env=None):
        self.board.write_config((driver, "STORIES.DAT", "50", "20"))
        args = ["call", self.board.dir, CALLER, "--door", harness.door_binary(),
                "--speed", "38400"]
        if line == "socket":
            where = tempfile.mkdtemp(prefix="ltl-")
            path = os.path.join(where, "line")
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(path)
            listener.listen(1)
            door = harness.Door(args + ["--connect", path], program=harness.board_tool(),
                                env=env)
            self.addCleanup(door.close)
            listener.settimeout(10)
            conn, _ = listener.accept()
            listener.close()
            os.unlink(path)
            os.rmdir(where)
            self.addCleanup(conn.close)
            caller = CallerScreen(conn.fileno(), conn.sendall)
            caller.drop = conn.close
        else:
            master, slave = os.openpty()
            door = harness.Door(args, program=harness.board_tool(),
                                env={"LTL_COM1": os.ttyname(slave), **(env or {})})
            self.addCleanup(door.close)
            closed = []

            def drop():
                # The far end gone: the master closed, and no slave held open by the test.
                os.close(slave)
                os.close(master)
                closed.append(True)

            self.addCleanup(lambda: closed or (os.close(slave), os.close(master)))
            caller = CallerScreen(master, lambda data: os.write(master, data))
            caller.drop = drop
        caller.door = door
        caller.wait_for_text(MENU_PROMPT)
        return door, caller


class LineDropTest(LineTest):

    def go_to_more(self, caller):
        caller.send("r\r")
        caller.wait_for_text("Number of story to read")
        caller.send("1\r")
        caller.wait_for_text(MORE)

    def go_to_line_editor(self, caller):
        caller.send("a\r")
        caller.wait_for_text(ADD_TO)
        caller.send("1\r")
        caller.wait_for_text(FULL_SCREEN)
        caller.send("n\r")
        caller.wait_for_text(" 1:")
        caller.send("Typed before the drop")
        caller.wait_for_text("Typed before the drop")

    def go_to_visual_editor(self, caller):
        caller.send("a\r")
        caller.wait_for_text(ADD_TO)
        caller.send("1\r")
        caller.wait_for_text(FULL_SCREEN)
        caller.send("y\r")
        caller.wait_for_text(VISUAL_EDITOR)
        caller.send("Typed before the drop")
        caller.wait_for_text("Typed before the drop")

    def test_a_dropped_line_frees_the_node_at_once_and_no_prompt_follows(self):
        places = [("the menu", lambda caller: None), ("a More prompt", self.go_to_more),
                  ("the line editor", self.go_to_line_editor),
                  ("the visual editor", self.go_to_visual_editor)]
        story_before = open(os.path.join(self.board.dir, "STORY1.TXT"), "rb").read()
        for driver in ("BIOS", "INTERRUPT"):
            for line in ("socket", "pty"):
                for place, go_there in places:
                    with self.subTest(driver=driver, line=line, place=place):
                        log_before = caller_log(self.board)
                        door, caller = self.start(driver, line)
                        go_there(caller)
                        door.pump(0.2)
                        drawn_before = len(door.output)
                        dropped = time.monotonic()
                        caller.drop()
                        self.assertEqual(door.wait_exit(timeout=20), 0)
                        took = time.monotonic() - dropped
                        self.assertLess(took, DROP_BOUND)
                        after = door.output[drawn_before:].decode("utf-8", "replace")
                        for prompt in PROMPTS:
                            self.assertNotIn(prompt, after)
                        log = caller_log(self.board)[len(log_before):]
                        self.assertEqual(log.count(CARRIER_LOST.encode()), 1, log)
                        self.assertEqual(
                            open(os.path.join(self.board.dir, "STORY1.TXT"), "rb").read(),
                            story_before)


STALLED = "Output Stalled, Caller Not Reading!"
STALL_SECONDS = 3


class OutputStallTest(LineTest):

    def setUp(self):
        super().setUp()
        story_files.write_story_text(self.board.dir, "STORY1.TXT",
                                     ["Line %05d of a long story, told to the end." % n
                                      for n in range(1, 20001)])

    def test_a_caller_who_stops_reading_ends_the_call_once_at_the_stall_bound(self):
        for driver in ("BIOS", "INTERRUPT"):
            with self.subTest(driver=driver):
                log_before = caller_log(self.board)
                door, caller = self.start(driver, "socket",
                                          env={"LTL_STALL_SECONDS": str(STALL_SECONDS)})
                caller.send("r\r")
                caller.wait_for_text("Number of story to read")
                caller.send("1\r")
                caller.wait_for_text(MORE)
                caller.emulate = False
                # Non-stop, and from here on the caller reads nothing; the sysop's screen is
                # still read, so only the caller holds the door up.
                caller.send("ns\r")
                started = time.monotonic()
                while door.pump(0.05):
                    if time.monotonic() - started > STALL_SECONDS + 20:
                        self.fail("the door kept waiting on a caller who reads nothing")
                self.assertEqual(door.wait_exit(timeout=5), 0)
                took = time.monotonic() - started
                # The bound once, then the closing with nothing more sent: never a second wait.
                self.assertGreaterEqual(took, STALL_SECONDS - 0.5)
                self.assertLess(took, 2 * STALL_SECONDS + 1)
                log = caller_log(self.board)[len(log_before):]
                self.assertEqual(log.count(STALLED.encode()), 1, log)
                self.assertNotIn(CARRIER_LOST.encode(), log)
                self.assertIn(b" Off Abnormally", log)
                # The line was hung up: what was queued drains, then the end of the line.
                caller.door = None
                end = time.monotonic() + 10
                while not caller.closed and time.monotonic() < end:
                    caller.pump(0.05)
                self.assertTrue(caller.closed, "the door did not hang the line up")


if __name__ == "__main__":
    unittest.main()
