"""`serve` against callers who guess passwords, never read, type ahead or speak no telnet: the
sample password refused, wrong answers paced per address, an unknown name answered as a wrong
password, --bind, the node freed whatever the client does, keys typed ahead reaching the door,
a raw client that ends lines with LF, the doors ended with SIGTERM, and a door that cannot run
or dies told in one line."""

import os
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402
from door_texts import MENU_PROMPT  # noqa: E402
from remote_caller import RemoteCaller, Server, wait_until  # noqa: E402

PASSWORD = "LOOM"
BACK = "(D) the door again, (G) goodbye?"
WRONG = "Wrong name or password."
TITLE = "The Woven Hill"


tool = harness.board_tool_or_skip
door_env = harness.door_env


class LoggedServer(Server):
    """yarnloom-board serve on a free port with the nodes its options give (one unless told)."""

    def __init__(self, board_dir, options=()):
        super().__init__(tool(), board_dir, None, door_env(), *options)


class ServeCallersTest(unittest.TestCase):

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        with open(os.path.join(self.board.dir, "STORY1.TXT"), "wb") as f:
            f.write(b"A hill of wool.\r\n")
        story_files.write_story_list(os.path.join(self.board.dir, "STORIES.DAT"), [
            story_files.story_record(title=TITLE, display_file_name="STORY1.TXT",
                                     author="Mary Smith", last_update="01-02-91",
                                     last_addition_by="Mary Smith", start_date="01-02-91")])
        subprocess.run([tool(), "user", "add", self.board.dir, "TESS TYPIST", "--password",
                        PASSWORD, "--page-length", "0"], check=True, stdout=subprocess.DEVNULL)

    def serve(self, *options):
        server = LoggedServer(self.board.dir, options)
        self.addCleanup(server.close)
        return server

    def call(self, server):
        caller = RemoteCaller(server.port)
        self.addCleanup(caller.close)
        caller.wait_for("What is your name?")
        return caller

    def test_the_sample_password_is_refused_until_changed(self):
        server = self.serve()
        caller = self.call(server)
        caller.send("sysop\rchangeme\r")
        caller.wait_for("ask the sysop for your own")
        caller.wait_closed()
        server.wait_for_log("SYSOP gave the sample password, which is refused")
        subprocess.run([tool(), "user", "passwd", self.board.dir, "sysop"], input=b"weft\n",
                       check=True, stdout=subprocess.DEVNULL)
        caller = self.call(server)
        caller.send("sysop\rweft\r")
        caller.wait_for(MENU_PROMPT)

    def test_wrong_answers_are_paced_and_an_unknown_name_is_no_different(self):
        server = self.serve()
        caller = self.call(server)
        answers = []
        for name in ("tess typist", "nobody at all"):
            caller.send(name + "\r")
            caller.wait_for("Password?")
            at = caller.mark
            caller.send("guess\r")
            caller.wait_for("What is your name?")
            answers.append(caller.text[at:caller.mark])
        self.assertEqual(answers[0], answers[1])
        self.assertIn(WRONG, answers[0])
        # The third failure from this address waits before it is answered; so does the next
        # call's first, longer.
        for caller_number, least_wait in ((1, 1.5), (2, 3.5)):
            if caller_number == 2:
                caller.wait_closed()
                caller = self.call(server)
            caller.send("tess typist\r")
            caller.wait_for("Password?")
            sent = time.monotonic()
            caller.send("guess\r")
            caller.wait_for(WRONG)
            self.assertGreaterEqual(time.monotonic() - sent, least_wait)
        server.wait_for_log("a failed logon from 127.0.0.1 (failures from there: 4); its next "
                            "answer waits 4 s")

    def test_bind_takes_the_address_given(self):
        if not socket.has_ipv6:
            self.skipTest("no IPv6")
        server = self.serve("--bind", "::1")
        caller = RemoteCaller(sock=socket.create_connection(("::1", server.port), timeout=10))
        self.addCleanup(caller.close)
        caller.wait_for("What is your name?")
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", server.port), timeout=5).close()
        refused = subprocess.run([tool(), "serve", self.board.dir, "--port", "0", "--bind",
                                  "localhost"], capture_output=True, text=True, timeout=20)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("is not an IPv4 or IPv6 address", refused.stderr)

    def test_a_client_that_never_reads_is_bounded_and_its_node_freed(self):
        server = self.serve("--logon-seconds", "4")
        for keys in (b"\r", b"xy", b"a\x7f"):
            before = server.rss_kb()
            flood = socket.create_connection(("127.0.0.1", server.port), timeout=10)
            flood.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            flood.settimeout(0.5)
            chunk = keys * (65536 // len(keys))
            sent = 0
            started = time.monotonic()
            while sent < 20 * 1024 * 1024 and time.monotonic() - started < 8:
                try:
                    sent += flood.send(chunk)
                except socket.timeout:
                    continue
                except OSError:
                    break  # hung up on: fine
            self.assertLess(server.rss_kb() - before, 16 * 1024, keys)
            # The one node is free again by the logon limit, though the flood never read.
            deadline = time.monotonic() + 15
            while True:
                caller = RemoteCaller(server.port)
                caller.wait_for("\r\n")
                caller.pump()
                if "every node is busy" not in caller.text:
                    caller.wait_for("What is your name?")
                    caller.close()
                    break
                caller.close()
                self.assertLess(time.monotonic(), deadline, "the node was never freed")
                time.sleep(0.5)
            flood.close()

    def test_keys_typed_ahead_of_the_door_reach_it(self):
        server = self.serve()
        caller = self.call(server)
        caller.send("tess typist\r%s\rl\r" % PASSWORD)
        caller.wait_for(TITLE)

    def test_a_raw_client_that_ends_lines_with_lf_uses_the_menu(self):
        server = self.serve()
        caller = self.call(server)  # never answers the telnet options
        caller.send("tess typist\n")
        caller.wait_for("Password?")
        caller.send(PASSWORD + "\n")
        caller.wait_for(MENU_PROMPT)
        caller.send("l\n")
        caller.wait_for(TITLE)
        caller.wait_for(MENU_PROMPT)
        caller.send("q\n")
        caller.wait_for(BACK)

    def test_shutdown_ends_the_doors_as_the_sysops_disconnect(self):
        # A supervisor's HUP, then its TERM, or the TERM alone: serve stops the same way.
        for signals in ((signal.SIGTERM,), (signal.SIGHUP, signal.SIGTERM)):
            with self.subTest(signals=[s.name for s in signals]):
                server = self.serve()
                caller = self.call(server)
                caller.send("tess typist\r%s\r" % PASSWORD)
                caller.wait_for(MENU_PROMPT)
                for number in signals:
                    server.process.send_signal(number)
                self.assertEqual(server.process.wait(timeout=30), 0)
                caller.wait_closed()
                with open(os.path.join(self.board.dir, "CALLER1"), "rb") as f:
                    self.assertIn(b"Automatic Disconnect Completed!", f.read())
                os.remove(os.path.join(self.board.dir, "CALLER1"))
                self.assertFalse(os.path.exists(os.path.join(self.board.dir, "SERVE.SCK")))

    def test_a_door_that_cannot_run_or_dies_is_told_in_one_line(self):
        dying = os.path.join(self.board.dir, "dying-door")
        with open(dying, "w") as f:
            f.write("#!/bin/sh\nkill -SEGV $$\n")
        os.chmod(dying, 0o755)
        cases = (
            ("/nonexistent/door", "The door cannot be opened just now.",
             "cannot be run: No such file or directory"),
            (dying, "The door stopped unexpectedly.", "ended by signal 11"),
        )
        for door, told, logged in cases:
            server = self.serve("--door", door)
            caller = self.call(server)
            caller.send("tess typist\r%s\r" % PASSWORD)
            caller.wait_for(told)
            caller.wait_closed()
            self.assertNotIn(BACK, caller.text)
            server.wait_for_log(logged)
            server.close()


if __name__ == "__main__":
    unittest.main()
