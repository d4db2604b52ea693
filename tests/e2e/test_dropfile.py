"""The door run from the drop files Linux BBSes write, as such boards write them: DOOR32.SYS of
a board that runs its doors on stdio (telnet, handle -1, 115200, a byte-order mark, the names
in UTF-8, its sysop at level 255), DORINFO1.DEF in CP437, a connection to the port a board in
socket mode offers; and check-locks on this machine's files."""

import os
import re
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from door_texts import MENU_PROMPT  # noqa: E402
from remote_caller import RemoteCaller  # noqa: E402

DELETE = "(D)elete a story"


tool = harness.board_tool_or_skip
door_env = harness.door_env


def crlf(lines, encoding):
    return b"".join(line.encode(encoding) + b"\r\n" for line in lines)


class DropFileTest(unittest.TestCase):

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        self.bbs_node = os.path.join(self.board.dir, "bbs-node")
        os.mkdir(self.bbs_node)

    def write_drop(self, name, data):
        path = os.path.join(self.bbs_node, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def stdio_call(self, drop, *options):
        """The door on a socket as its stdin and stdout; the caller looks at the menu and
        leaves. Returns what the caller saw."""
        ours, theirs = socket.socketpair()
        door = subprocess.Popen([tool(), "dropfile", self.board.dir, drop, *options],
                                stdin=theirs, stdout=theirs, stderr=subprocess.PIPE,
                                env=door_env(), cwd=self.bbs_node)
        theirs.close()
        caller = RemoteCaller(sock=ours)
        try:
            caller.wait_for(MENU_PROMPT)
            caller.send("q\r")
            self.assertEqual(door.wait(timeout=30), 0, door.stderr.read())
        finally:
            door.stderr.close()
            caller.close()
        return caller.text

    def last_user(self):
        with open(os.path.join(self.board.dir, "USERS"), "rb") as f:
            data = f.read()
        record = data[-400:]
        return record[:25].rstrip(b" "), record[107]

    def door32_sys(self, level, name="Zo\u00eb M\u00fcller"):
        # A byte-order mark, UTF-8, CR LF: as a board written in JavaScript writes it.
        return b"\xef\xbb\xbf" + crlf(["2", "-1", "115200", "ENiGMA 1/2 v0.0.14", "1", name,
                                       "zoe", str(level), "45", "1", "2"], "utf-8")

    def test_door32_sys_with_the_handle_minus_one_is_a_stdio_door(self):
        for level, stored, offered in ((255, 110, True), (110, 109, False), (20, 20, False)):
            name = "Zo\u00eb Level %d" % level
            drop = self.write_drop("DOOR32.SYS", self.door32_sys(level, name))
            text = self.stdio_call(drop)
            self.assertEqual(DELETE in text, offered, "level %d" % level)
            self.assertEqual(self.last_user(), (("ZO\u00eb LEVEL %d" % level).encode("cp437"),
                                                stored))
        with open(os.path.join(self.board.dir, "NODE2", "PCBOARD.SYS"), "rb") as f:
            sys_bytes = f.read()
        self.assertEqual(sys_bytes[18:23], b"38400")  # 115200 does not fit the field

    def test_a_name_in_utf8_is_stored_in_cp437(self):
        drop = self.write_drop("DOOR32.SYS", self.door32_sys(30, "Zo\u00eb \u65e5\u672c"))
        self.stdio_call(drop)
        self.assertEqual(self.last_user(), ("ZO\u00eb ??".encode("cp437"), 30))

    def test_dorinfo1_def_from_a_dos_style_board(self):
        drop = self.write_drop("DORINFO1.DEF", crlf(
            ["The Loom BBS", "SYSOP", "NAME", "COM1", "38400 BAUD,N,8,1", "0",
             "J\u00dcRGEN", "SCHMIDT", "Bremen", "1", "255", "42", "-1"], "cp437"))
        text = self.stdio_call(drop)
        self.assertIn(DELETE, text)  # 255 is this board's sysop
        self.assertEqual(self.last_user(), ("J\u00dcRGEN SCHMIDT".encode("cp437"), 110))
        with open(os.path.join(self.board.dir, "NODE1", "PCBOARD.SYS"), "rb") as f:
            self.assertEqual(f.read()[84:109].rstrip(), "J\u00dcRGEN SCHMIDT".encode("cp437"))

    def test_the_door_connects_to_the_port_the_bbs_offers(self):
        drop = self.write_drop("DOOR32.SYS", self.door32_sys(40, "Ada Lovelace"))
        with socket.create_server(("127.0.0.1", 0)) as bbs:
            port = bbs.getsockname()[1]
            door = subprocess.Popen(
                [tool(), "dropfile", self.board.dir, drop, "--connect", "127.0.0.1:%d" % port],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                env=door_env(), cwd=self.bbs_node)
            bbs.settimeout(30)
            connection, _ = bbs.accept()
        caller = RemoteCaller(sock=connection)
        try:
            caller.wait_for(MENU_PROMPT)
            caller.send("q\r")
            self.assertEqual(door.wait(timeout=30), 0, door.stderr.read())
            caller.wait_closed()
        finally:
            door.stderr.close()
            caller.close()
        self.assertEqual(self.last_user(), (b"ADA LOVELACE", 40))

    def test_an_inherited_socket_named_on_line_two(self):
        ours, theirs = socket.socketpair()
        handle = theirs.fileno()
        drop = self.write_drop("DOOR32.SYS", crlf(
            ["2", str(handle), "38400", "Mystic", "9", "Ada Lovelace", "ada", "40", "45", "1",
             "3"], "cp437"))
        door = subprocess.Popen([tool(), "dropfile", self.board.dir, drop],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, pass_fds=(handle,), env=door_env(),
                                cwd=self.bbs_node)
        theirs.close()
        caller = RemoteCaller(sock=ours)
        try:
            caller.wait_for(MENU_PROMPT)
            self.assertIn(b"\xff\xfb", caller.raw)  # the door negotiates telnet on it
            caller.send("q\r")
            self.assertEqual(door.wait(timeout=30), 0, door.stderr.read())
        finally:
            door.stderr.close()
            caller.close()

    def test_a_port_nobody_listens_on_is_an_error(self):
        drop = self.write_drop("DOOR32.SYS", self.door32_sys(40))
        with socket.create_server(("127.0.0.1", 0)) as unused:
            port = unused.getsockname()[1]
        done = subprocess.run(
            [tool(), "dropfile", self.board.dir, drop, "--connect", "127.0.0.1:%d" % port],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, env=door_env(),
            timeout=30)
        self.assertEqual(done.returncode, 1)
        self.assertIn("cannot connect to 127.0.0.1:%d" % port, done.stderr)


class CheckLocksTest(unittest.TestCase):

    def check(self, directory, **env):
        return subprocess.run([tool(), "check-locks", directory], capture_output=True,
                              text=True, env=door_env(**env), timeout=60)

    def test_both_outcomes_and_a_directory_that_cannot_be_checked(self):
        with harness.Board() as board:
            cases = (
                ({}, 0, "record locks hold here"),
                ({"LTL_NO_SHARE": "1"}, 1, "record locks do not hold here: lock calls fail"),
            )
            for env, code, said in cases:
                done = self.check(board.dir, **env)
                self.assertEqual(done.returncode, code, done.stdout + done.stderr)
                self.assertIn(said, done.stdout)
            self.assertEqual([n for n in os.listdir(board.dir) if "lock-check" in n], [])
            done = self.check(os.path.join(board.dir, "missing"))
            self.assertEqual(done.returncode, 2, done.stdout)
            self.assertIn("cannot check", done.stdout)

    def test_between_two_runs_as_on_two_machines(self):
        """One run listens, the other connects, as on two machines that share the board; here
        both share this machine's directory, or do not."""
        with harness.Board() as board, harness.Board() as elsewhere:
            cases = (
                (board.dir, {}, 0, "record locks hold here between the two machines"),
                (board.dir, {"LTL_NO_SHARE": "1"}, 1, "lock calls fail"),
                (elsewhere.dir, {}, 1, "the two are not one shared directory"),
            )
            for peer_dir, peer_env, code, said in cases:
                listening = subprocess.Popen(
                    [tool(), "check-locks", board.dir, "--listen", "0"],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=door_env())
                try:
                    first = listening.stdout.readline()
                    port = re.search(r"waiting on port (\d+)", first).group(1)
                    peer = subprocess.run(
                        [tool(), "check-locks", peer_dir, "--peer", "127.0.0.1:" + port],
                        capture_output=True, text=True, env=door_env(**peer_env), timeout=60)
                    out, _ = listening.communicate(timeout=60)
                finally:
                    if listening.poll() is None:
                        listening.kill()
                        listening.communicate()
                self.assertEqual(peer.returncode, code, peer.stdout + peer.stderr)
                self.assertEqual(listening.returncode, code, out)
                self.assertIn(said, peer.stdout)
                self.assertEqual([n for n in os.listdir(board.dir) if "lock-check" in n], [])

    def test_a_listener_cannot_name_another_file(self):
        with harness.Board() as board:
            for greeting in (b"yarnloom-lock-check ../USERS\n", b"yarnloom-lock-check USERS\n",
                             b"hello\n"):
                with socket.create_server(("127.0.0.1", 0)) as fake:
                    port = fake.getsockname()[1]
                    peer = subprocess.Popen(
                        [tool(), "check-locks", board.dir, "--peer", "127.0.0.1:%d" % port],
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                        env=door_env())
                    fake.settimeout(30)
                    connection, _ = fake.accept()
                    with connection:
                        connection.sendall(greeting)
                        out, _ = peer.communicate(timeout=60)
                self.assertEqual(peer.returncode, 2, out)
                self.assertIn("is not check-locks --listen", out)


if __name__ == "__main__":
    unittest.main()
