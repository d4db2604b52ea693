"""The sysop at a node of `serve`: Debian's telnet client as the caller, `spy` in a pty showing
the door's local screen with its status rows, chat from the sysop's keyboard, detaching with the
call going on, attaching again, and `nodes` naming who is on each node."""

import os
import select
import shutil
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402
from door_texts import MENU_PROMPT  # noqa: E402
from remote_caller import ANSI_SEQUENCE, RemoteCaller, Server  # noqa: E402
from test_dropfile import crlf  # noqa: E402
from test_serve import BACK, PASSWORD, door_env, tool  # noqa: E402

F10 = "\x1b[21~"
ESC = "\x1b"
DETACH = "\x1d"  # Ctrl-]
STATUS_ROW = 23  # the first status row, from 0, on the 80x25 console


class SpyTest(unittest.TestCase):

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        story_files.write_story_list(os.path.join(self.board.dir, "STORIES.DAT"), [])
        subprocess.run([tool(), "user", "add", self.board.dir, "TELLY TELNET", "--password",
                        PASSWORD, "--page-length", "0"], check=True, stdout=subprocess.DEVNULL)

    def serve(self, nodes):
        server = Server(tool(), self.board.dir, nodes, door_env())
        self.addCleanup(server.close)
        return server

    def board_tool(self, *args):
        return subprocess.run([tool(), *args], capture_output=True, text=True, timeout=20)

    def spy(self, node, rows=harness.ROWS):
        spy = harness.Door(["spy", self.board.dir, str(node)], program=tool(), rows=rows)
        self.addCleanup(spy.close)
        return spy

    def both_see(self, spy, caller, text, timeout=60):
        """Reads both terminals, as a sysop's and a caller's always do, until both show text."""
        deadline = time.monotonic() + timeout
        while not (spy.find_text(text) and caller.find_text(text)):
            if time.monotonic() > deadline:
                raise AssertionError("%r not on both screens; the spy's:\n%s\nthe caller's:\n%s"
                                     % (text, spy.screen_text(), caller.screen_text()))
            spy.pump(0.02)
            caller.pump(0.02)

    def test_the_sysop_spies_chats_detaches_and_attaches_again(self):
        if not shutil.which("telnet"):
            self.skipTest("Debian's telnet is not installed (scripts/install-deps.sh)")
        server = self.serve(2)
        caller = harness.Door(["127.0.0.1", str(server.port)], program=shutil.which("telnet"))
        self.addCleanup(caller.close)
        caller.wait_for_text("What is your name?")
        caller.send("telly telnet\r")
        caller.wait_for_text("Password?")
        caller.send(PASSWORD + "\r")
        caller.wait_for_text(MENU_PROMPT)

        listed = self.board_tool("nodes", self.board.dir)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertRegex(listed.stdout, r"\n +1  TELLY TELNET +in the door\n")
        self.assertRegex(listed.stdout, r"\n +2  - +free\n")

        spy = self.spy(1)
        spy.wait_for_text(MENU_PROMPT)
        spy.wait_for_text("TELLY TELNET", row=STATUS_ROW)
        spy.wait_for_text("(Home)=Help", row=STATUS_ROW + 1)
        self.assertIn("spy attached", self.board_tool("nodes", self.board.dir).stdout)

        second = self.spy(1)
        second.wait_for_text("node 1 already has a spy attached")
        self.assertEqual(second.wait_exit(), 1)

        spy.send(F10)
        caller.wait_for_text("Sysop CHAT active at")
        spy.send("hello from the sysop")
        caller.wait_for_text("hello from the sysop")
        caller.send("hi sysop")
        spy.wait_for_text("hi sysop")
        # A paste longer than the pty holds: the door echoes it while it comes in.
        pasted = " ".join("word%d" % n for n in range(3000))
        spy.send(pasted + " PASTED")
        self.both_see(spy, caller, "PASTED")
        spy.send(ESC)
        caller.wait_for_text("Sysop CHAT ended at")

        spy.send(DETACH)
        spy.wait_for_text("detached from node 1; the call goes on")
        self.assertEqual(spy.wait_exit(), 0)
        self.assertNotIn("spy attached", self.board_tool("nodes", self.board.dir).stdout)

        # Nothing watches the console now; the door goes on drawing it all the same.
        caller.send("q\r")
        caller.wait_for_text(BACK)
        caller.send("d")
        caller.wait_until(lambda: caller.count_rows(MENU_PROMPT) >= 1 and
                          caller.row_text(caller.screen.cursor.y).startswith(MENU_PROMPT),
                          what="the menu after the door again")

        # A taller terminal has the status rows at its foot, as the door's own would.
        again = self.spy(1, rows=30)
        again.wait_for_text(MENU_PROMPT)
        again.wait_for_text("TELLY TELNET", row=28)
        again.wait_for_text("(Home)=Help", row=29)

        caller.send("q\r")
        caller.wait_for_text(BACK)
        again.wait_for_text("the door on node 1 has ended")
        self.assertEqual(again.wait_exit(), 0)
        caller.send("g")
        caller.wait_for_text("Connection closed by foreign host.")

    def test_a_spy_is_refused_where_no_door_runs(self):
        server = self.serve(2)
        logging_on = RemoteCaller(server.port)
        self.addCleanup(logging_on.close)
        logging_on.wait_for("What is your name?")
        for node, refusal in [
                (1, "the caller on node 1 is not in the door"),
                (2, "no caller is on node 2"),
                (3, "node 3 is not one of this board's nodes (1 to 2)")]:
            with self.subTest(node=node):
                spy = self.spy(node)
                spy.wait_for_text(refusal)
                self.assertEqual(spy.wait_exit(), 1)
        self.assertRegex(self.board_tool("nodes", self.board.dir).stdout,
                         r"\n +1  - +logging on\n")

    def test_a_door_that_cannot_start_is_reported_in_serves_log(self):
        env = door_env()
        env["YARNLOOM_BIN"] = os.path.join(self.board.dir, "no-such-door")
        server = Server(tool(), self.board.dir, 1, env)
        caller = RemoteCaller(server.port)
        self.addCleanup(caller.close)
        caller.wait_for("What is your name?")
        caller.send("telly telnet\r")
        caller.wait_for("Password?")
        caller.send(PASSWORD + "\r")
        caller.wait_for("The door cannot be opened just now. Goodbye.")
        server.process.terminate()
        server.process.wait(timeout=20)
        log = server.log()
        server.close()
        self.assertIn("cannot run %s: No such file or directory"
                      % os.path.join(self.board.dir, "no-such-door"), log)

    def test_without_serve_nodes_and_spy_say_so(self):
        for args in (["nodes", self.board.dir], ["spy", self.board.dir, "1"]):
            with self.subTest(command=args[0]):
                if args[0] == "spy":
                    ran = self.spy(1)
                    ran.wait_for_text("no serve is running for")
                    self.assertEqual(ran.wait_exit(), 1)
                else:
                    ran = self.board_tool(*args)
                    self.assertEqual(ran.returncode, 1)
                    self.assertIn("no serve is running for", ran.stderr)


class DropFileSpyTest(unittest.TestCase):
    """`dropfile` as a Linux BBS runs it, the caller on a socket of their own or on its stdin
    and stdout: the sysop spies on that node as on serve's."""

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        story_files.write_story_list(os.path.join(self.board.dir, "STORIES.DAT"), [])

    def board_tool(self, *args):
        return subprocess.run([tool(), *args], capture_output=True, text=True, timeout=20)

    def spy(self, node):
        spy = harness.Door(["spy", self.board.dir, str(node)], program=tool())
        self.addCleanup(spy.close)
        return spy

    def dropfile(self, node, on_stdio):
        """Starts the call; gives the door's process and the caller."""
        ours, theirs = socket.socketpair()
        handle = -1 if on_stdio else theirs.fileno()
        drop = os.path.join(self.board.dir, "DOOR32.SYS")
        with open(drop, "wb") as f:
            f.write(crlf(["2", str(handle), "38400", "Mystic", "9", "Ada Lovelace", "ada", "40",
                          "45", "1", str(node)], "cp437"))
        line = {"stdin": theirs, "stdout": theirs} if on_stdio else {
            "stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "pass_fds": (handle,)}
        door = subprocess.Popen([tool(), "dropfile", self.board.dir, drop],
                                stderr=subprocess.PIPE, env=door_env(), **line)
        theirs.close()
        self.addCleanup(door.stderr.close)
        caller = RemoteCaller(sock=ours)
        self.addCleanup(caller.close)
        return door, caller

    def test_the_sysop_spies_on_a_dropfile_call(self):
        for node, on_stdio in ((3, False), (1, True)):
            with self.subTest(on_stdio=on_stdio):
                door, caller = self.dropfile(node, on_stdio)
                caller.wait_for(MENU_PROMPT)
                listed = self.board_tool("nodes", self.board.dir)
                self.assertEqual(listed.returncode, 0, listed.stderr)
                self.assertRegex(listed.stdout, r"^node .*\n +%d  ADA LOVELACE +in the door\n$"
                                 % node)

                spy = self.spy(node)
                spy.wait_for_text(MENU_PROMPT)
                spy.wait_for_text("ADA LOVELACE", row=STATUS_ROW)
                spy.wait_for_text("(Home)=Help", row=STATUS_ROW + 1)
                second = self.spy(node)
                second.wait_for_text("node %d already has a spy attached" % node)
                self.assertEqual(second.wait_exit(), 1)

                spy.send(F10)
                caller.wait_for("Sysop CHAT active at")
                spy.send("hello from the sysop")
                caller.wait_for("hello from the sysop")
                spy.send(ESC)
                caller.wait_for("Sysop CHAT ended at")
                spy.send(DETACH)
                spy.wait_for_text("detached from node %d; the call goes on" % node)
                self.assertEqual(spy.wait_exit(), 0)

                caller.send("q\r")
                self.assertEqual(door.wait(timeout=30), 0, door.stderr.read())
                socket_path = os.path.join(self.board.dir, "NODE%d" % node, "CONSOLE.SCK")
                self.assertFalse(os.path.exists(socket_path))
                gone = self.spy(node)
                gone.wait_for_text("nor a dropfile call on node")
                self.assertEqual(gone.wait_exit(), 1)

    def test_a_caller_on_two_pipes_keeps_their_line_without_a_console(self):
        drop = os.path.join(self.board.dir, "DOOR32.SYS")
        with open(drop, "wb") as f:
            f.write(crlf(["2", "-1", "38400", "Mystic", "9", "Ada Lovelace", "ada", "40", "45",
                          "1", "1"], "cp437"))
        door = subprocess.Popen([tool(), "dropfile", self.board.dir, drop],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=door_env())
        self.addCleanup(door.stderr.close)
        self.addCleanup(door.stdout.close)
        seen = b""
        deadline = time.monotonic() + 60
        while MENU_PROMPT not in ANSI_SEQUENCE.sub("", seen.decode("cp437")):
            self.assertLess(time.monotonic(), deadline, "no menu on the pipe: %r" % seen[-400:])
            ready, _, _ = select.select([door.stdout], [], [], 0.5)
            if ready:
                data = os.read(door.stdout.fileno(), 65536)
                self.assertTrue(data, "the pipe closed: %r" % seen[-400:])
                seen += data
        spy = self.spy(1)
        spy.wait_for_text("nor a dropfile call on node")
        self.assertEqual(spy.wait_exit(), 1)
        door.stdin.write(b"q\r")
        door.stdin.close()
        self.assertEqual(door.wait(timeout=30), 0, door.stderr.read())


if __name__ == "__main__":
    unittest.main()
