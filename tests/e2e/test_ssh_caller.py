"""`serve --ssh PORT` with OpenSSH's own client in a pty, as a caller runs it: a password or a
keyboard-interactive answer logs on and opens the door, wrong passwords are paced as on the
telnet port, no password gives the board's logon dialogue, the host key is made once with its
fingerprint printed, commands and forwarding are refused, and a caller who drops mid-addition
leaves the story files whole."""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402
from door_texts import MENU_PROMPT, FULL_SCREEN, ADD_TO  # noqa: E402
from test_serve_callers import LoggedServer, wait_until  # noqa: E402

import pexpect  # noqa: E402

NAME = "TESS TYPIST"
PASSWORD = "QUILL9"
TITLE = "The Woven Hill"
STORY_TEXT = b"A hill of wool.\r\n"
ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


class SshCaller:
    """OpenSSH's client in an 80x25 pty; what it shows is kept without colour sequences."""

    def __init__(self, port, user, *options, command=()):
        args = ["-p", str(port), "-o", "StrictHostKeyChecking=no",
                "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
                "-o", "NumberOfPasswordPrompts=3", *options, "-l", user, "127.0.0.1", *command]
        self.child = pexpect.spawn("ssh", args, dimensions=(25, 80), timeout=20)
        self.raw = b""

    @property
    def text(self):
        return ANSI.sub(b"", self.raw).decode("utf-8", "replace")

    def pump(self):
        try:
            self.raw += self.child.read_nonblocking(65536, timeout=0.05)
        except pexpect.TIMEOUT:
            pass
        except pexpect.EOF:
            pass

    def wait_for(self, wanted, timeout=20.0, count=1):
        """Until the text has been shown count times in all."""
        deadline = time.monotonic() + timeout
        while self.text.count(wanted) < count:
            if time.monotonic() > deadline:
                raise AssertionError("never came: %r; the screen had:\n%s" % (wanted, self.text))
            self.pump()

    def send(self, text):
        self.child.send(text)

    def wait_exit(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while self.child.isalive():
            if time.monotonic() > deadline:
                raise AssertionError("ssh is still running:\n" + self.text)
            self.pump()
        self.pump()
        self.child.close()
        return self.child.exitstatus

    def close(self):
        if self.child.isalive():
            self.child.kill(signal.SIGKILL)
        self.child.close(force=True)


class SshCallerTest(unittest.TestCase):

    def setUp(self):
        if not shutil.which("ssh"):
            self.skipTest("openssh-client is not installed")
        self.tool = harness.board_tool_or_skip()
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        with open(os.path.join(self.board.dir, "STORY1.TXT"), "wb") as f:
            f.write(STORY_TEXT)
        story_files.write_story_list(os.path.join(self.board.dir, "STORIES.DAT"), [
            story_files.story_record(title=TITLE, display_file_name="STORY1.TXT",
                                     author="Mary Smith", last_update="01-02-91",
                                     last_addition_by="Mary Smith", start_date="01-02-91")])
        subprocess.run([self.tool, "user", "add", self.board.dir, NAME, "--password", PASSWORD,
                        "--page-length", "0"], check=True, stdout=subprocess.DEVNULL)

    def serve(self):
        server = LoggedServer(self.board.dir, ("--ssh", "0"))
        self.addCleanup(server.close)
        server.wait_for_log("serving SSH on")
        server.ssh_port = int(re.search(r"serving SSH on \S+ port (\d+)", server.log()).group(1))
        return server

    def call(self, server, user=NAME, method="password"):
        caller = SshCaller(server.ssh_port, user, "-o", "PreferredAuthentications=" + method)
        self.addCleanup(caller.close)
        return caller

    def test_a_password_opens_the_door_and_goodbye_ends_the_session(self):
        server = self.serve()
        caller = self.call(server, user="tess typist")
        caller.wait_for("password:")
        caller.send(PASSWORD.lower() + "\r")
        caller.wait_for(MENU_PROMPT)
        server.wait_for_log("ssh: TESS TYPIST logged on from 127.0.0.1")
        self.assertNotIn("What is your name?", caller.text)
        caller.send("q\r")
        caller.wait_for("(D) the door again, (G) goodbye?")
        caller.send("g")
        self.assertEqual(caller.wait_exit(), 0)
        self.assertNotIn(PASSWORD, server.log())

    def test_keyboard_interactive_opens_the_door(self):
        server = self.serve()
        caller = self.call(server, method="keyboard-interactive")
        caller.wait_for("Password: ")
        caller.send(PASSWORD + "\r")
        caller.wait_for(MENU_PROMPT)

    def test_wrong_passwords_are_paced_and_the_third_ends_the_connection(self):
        server = self.serve()
        caller = self.call(server)
        answered = []
        for n, guess in enumerate(("guess", "weft", "warp"), start=1):
            caller.wait_for("password:", count=n)
            sent = time.monotonic()
            caller.send(guess + "\r")
            if n < 3:
                caller.wait_for("password:", count=n + 1)
                answered.append(time.monotonic() - sent)
        self.assertNotEqual(caller.wait_exit(), 0)
        self.assertIn("Permission denied", caller.text)
        self.assertNotIn(MENU_PROMPT, caller.text)
        server.wait_for_log("ssh: a failed logon from 127.0.0.1 (failures from there: 3); its "
                            "answer waits 2 s")
        self.assertLess(answered[0], 1.5)
        # The next connection's first wrong answer waits longer still: the count is the board's.
        caller = self.call(server, method="keyboard-interactive")
        caller.wait_for("Password: ")
        sent = time.monotonic()
        caller.send("nope\r")
        caller.wait_for("Password: ", count=2)
        self.assertGreaterEqual(time.monotonic() - sent, 3.5)
        self.assertNotIn("in the door", server.log())

    def test_no_password_gives_the_boards_logon_inside_the_session(self):
        server = self.serve()
        caller = self.call(server, user="anyone")
        caller.wait_for("password:")
        caller.send("\r")
        caller.wait_for("What is your name?")
        caller.send(NAME + "\r")
        caller.wait_for("Password?")
        caller.send(PASSWORD + "\r")
        caller.wait_for(MENU_PROMPT)

    def test_the_host_key_is_made_once_and_its_fingerprint_printed(self):
        server = self.serve()
        key = os.path.join(self.board.dir, "ssh_host_ed25519_key")
        self.assertEqual(os.stat(key).st_mode & 0o777, 0o600)
        printed = re.search(r"fingerprint (SHA256:\S+)", server.log()).group(1)
        self.assertIn("made the SSH host key", server.log())
        scan = subprocess.run(["ssh-keyscan", "-p", str(server.ssh_port), "127.0.0.1"],
                              capture_output=True, timeout=30)
        shown = subprocess.run(["ssh-keygen", "-lf", "-"], input=scan.stdout,
                               capture_output=True, timeout=30)
        self.assertIn(printed, shown.stdout.decode())
        server.close()
        again = self.serve()
        self.assertIn("fingerprint " + printed, again.log())
        self.assertNotIn("made the SSH host key", again.log())

    def test_commands_subsystems_and_forwarding_are_refused(self):
        server = self.serve()
        for options, command in ((["-T"], ["cat", "/etc/passwd"]), (["-s"], ["sftp"]),
                                 (["-W", "127.0.0.1:%d" % server.port], [])):
            caller = SshCaller(server.ssh_port, NAME, "-o", "PreferredAuthentications=password",
                               *options, command=command)
            self.addCleanup(caller.close)
            caller.wait_for("password:")
            caller.send(PASSWORD + "\r")
            self.assertNotEqual(caller.wait_exit(), 0, options)
            self.assertNotIn("root:", caller.text)
            self.assertNotIn("What is your name?", caller.text)
        self.assertNotIn("in the door", server.log())

    def test_a_drop_mid_addition_leaves_the_story_files_whole(self):
        server = self.serve()
        list_before = harness.read(os.path.join(self.board.dir, "STORIES.DAT"))
        caller = self.call(server)
        caller.wait_for("password:")
        caller.send(PASSWORD + "\r")
        caller.wait_for(MENU_PROMPT)
        caller.send("a\r")
        caller.wait_for(ADD_TO)
        caller.send("1\r")
        caller.wait_for(FULL_SCREEN)
        caller.send("n\r")
        caller.wait_for(" 1:")
        caller.send("Typed before the drop\r")
        caller.wait_for(" 2:")
        caller.child.kill(signal.SIGKILL)
        server.wait_for_log("node 1: the door ended")
        # For the door the carrier was lost, as when a modem drops.
        self.assertIn(b"Carrier Lost", harness.read(os.path.join(self.board.dir, "CALLER1")))
        self.assertEqual(harness.read(os.path.join(self.board.dir, "STORY1.TXT")), STORY_TEXT)
        self.assertEqual(harness.read(os.path.join(self.board.dir, "STORIES.DAT")), list_before)
        self.assertFalse(os.path.exists(os.path.join(self.board.dir, "STORY1.TXT.RBK")))
        # The node is free again for the next caller.
        caller = self.call(server)
        caller.wait_for("password:")
        caller.send(PASSWORD + "\r")
        caller.wait_for(MENU_PROMPT)


if __name__ == "__main__":
    unittest.main()
