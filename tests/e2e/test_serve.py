"""Remote callers through the board stand-in: Debian's telnet client through `serve` in a pty,
16 callers writing on 16 nodes at once, a caller beyond the nodes told the board is busy, and
the door run as a stdio door from a DOOR32.SYS as a Linux BBS runs it."""

import os
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402
from door_texts import (ADD_TO, COMMAND_PROMPT, FULL_SCREEN, MENU_PROMPT,  # noqa: E402
                        SEPARATOR, TITLE_PROMPT)
from remote_caller import RemoteCaller, Server  # noqa: E402

READ = "Number of story to read (Enter)=none?"
CONTINUE = "Press (Enter) to continue:"
BACK = "(D) the door again, (G) goodbye?"
PASSWORD = "LOOM"


tool = harness.board_tool_or_skip
door_env = harness.door_env


class ServeTest(unittest.TestCase):

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        story_files.write_story_list(os.path.join(self.board.dir, "STORIES.DAT"), [])

    def add_caller(self, name):
        subprocess.run([tool(), "user", "add", self.board.dir, name, "--password", PASSWORD,
                        "--page-length", "0"], check=True, stdout=subprocess.DEVNULL)

    def serve(self, nodes):
        server = Server(tool(), self.board.dir, nodes, door_env())
        self.addCleanup(server.close)
        return server

    def log_on(self, caller, name):
        caller.wait_for("What is your name?")
        caller.send(name + "\r")
        caller.wait_for("Password?")
        caller.send(PASSWORD.lower() + "\r")
        caller.wait_for(MENU_PROMPT)

    def test_telnet_client_reads_the_menu_and_a_story(self):
        if not shutil.which("telnet"):
            self.skipTest("Debian's telnet is not installed (scripts/install-deps.sh)")
        with open(os.path.join(self.board.dir, "STORY1.TXT"), "wb") as f:
            f.write(b"Once upon a time a loom wove stories.\r\nThe end.\r\n")
        story_files.write_story_list(os.path.join(self.board.dir, "STORIES.DAT"), [
            story_files.story_record(title="The Loom", display_file_name="STORY1.TXT",
                                     author="Mary Smith", last_update="01-02-91",
                                     last_addition_by="Mary Smith", start_date="01-02-91")])
        self.add_caller("TELLY TELNET")
        server = self.serve(2)
        # telnet draws what the door sends; the pty's screen is read as UTF-8 would be, so
        # only plain ASCII is checked on it.
        door = harness.Door(["127.0.0.1", str(server.port)], program=shutil.which("telnet"))
        self.addCleanup(door.close)
        door.wait_for_text("What is your name?")
        door.send("telly telnet\r")
        door.wait_for_text("Password?")
        door.send(PASSWORD + "\r")
        door.wait_for_text(MENU_PROMPT)
        door.wait_for_text("(R)ead a story")
        door.send("r\r")
        door.wait_for_text(READ)
        door.send("1\r")
        door.wait_for_text("Once upon a time a loom wove stories.")
        door.wait_for_text(CONTINUE)
        door.send("\r")
        door.wait_until(lambda: door.row_text(door.screen.cursor.y).startswith(MENU_PROMPT),
                        what="the menu prompt again")
        door.send("q\r")
        door.wait_for_text(BACK)
        door.send("g")
        door.wait_for_text("Goodbye.")
        door.wait_for_text("Connection closed by foreign host.")
        self.assertEqual(door.wait_exit(), 0)

    def test_a_caller_beyond_the_nodes_is_told_the_board_is_busy(self):
        self.add_caller("FIRST CALLER")
        server = self.serve(1)
        first = RemoteCaller(server.port)
        self.addCleanup(first.close)
        self.log_on(first, "first caller")
        second = RemoteCaller(server.port)
        self.addCleanup(second.close)
        second.wait_for("every node is busy")
        second.wait_closed()
        # The node is free again once the first caller has left.
        first.send("q\r")
        first.wait_for(BACK)
        first.send("g")
        first.wait_closed()
        third = RemoteCaller(server.port)
        self.addCleanup(third.close)
        third.wait_for("What is your name?")

    def test_sixteen_callers_write_on_sixteen_nodes_at_once(self):
        callers = 16
        rounds = 10
        names = ["CALLER %02d" % n for n in range(callers)]
        for name in names:
            self.add_caller(name)
        server = self.serve(callers)
        lines = {}  # the text of each addition -> the story it went to
        begun = threading.Barrier(callers, timeout=120)
        errors = []

        def number_of(title):
            for n, record in enumerate(read_records(self.board.dir), 1):
                if record["title"] == title and record["active"]:
                    return n
            raise AssertionError("no story %r" % title)

        def enter(caller, lines_typed):
            caller.wait_for(FULL_SCREEN)
            caller.send("n\r")
            caller.wait_for(" 1:")
            caller.send("".join(line + "\r" for line in lines_typed) + "\r")
            caller.wait_for(COMMAND_PROMPT)
            caller.send("s\r")
            caller.wait_for(MENU_PROMPT)

        def call(index):
            name = names[index]
            caller = RemoteCaller(server.port)
            try:
                self.log_on(caller, name.lower())
                title = "Tale of " + name
                caller.send("b\r")
                caller.wait_for(TITLE_PROMPT)
                caller.send(title + "\r")
                first = "%s begins" % name
                lines[first] = title
                enter(caller, [first])
                begun.wait()
                for r in range(rounds):
                    target = "Tale of " + names[(index + r + 1) % callers]
                    number = number_of(target)
                    text = "%s adds round %d" % (name, r)
                    lines[text] = target
                    caller.send("a\r")
                    caller.wait_for(ADD_TO)
                    caller.send("%d\r" % number)
                    enter(caller, [text])
                    caller.send("r\r")
                    caller.wait_for(READ)
                    caller.send("%d\r" % number)
                    caller.wait_for(text)
                    caller.wait_for(CONTINUE)
                    caller.send("\r")
                    caller.wait_for(MENU_PROMPT)
                caller.send("q\r")
                caller.wait_for(BACK)
                caller.send("g")
                caller.wait_closed()
            except BaseException as e:  # noqa: B902 - reported by the main thread
                errors.append("%s: %s" % (name, e))
                begun.abort()
            finally:
                caller.close()

        threads = [threading.Thread(target=call, args=(i,)) for i in range(callers)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=600)
        self.assertEqual(errors, [])

        records = read_records(self.board.dir)
        with open(os.path.join(self.board.dir, "STORIES.DAT"), "rb") as f:
            data = f.read()
        self.assertEqual(len(data) % story_files.RECORD_SIZE, 0)
        self.assertEqual(sorted(r["title"] for r in records if r["active"]),
                         sorted("Tale of " + n for n in names))
        for record in records:
            self.assertIn(record["last_addition_by"].upper(), names)
            with open(os.path.join(self.board.dir, record["display_file_name"]), "rb") as f:
                story = f.read()
            self.assertEqual(story.count(SEPARATOR), rounds + 1, record["title"])
            for text, target in lines.items():
                expected = 1 if target == record["title"] else 0
                self.assertEqual(story.count(text.encode() + b"\r\n"), expected,
                                 "%r in %s" % (text, record["title"]))

    def test_a_story_in_cp437_reaches_the_caller_in_utf8(self):
        line = "Gr\u00fc\u00dfe vom Webstuhl \u2592\u2592"
        with open(os.path.join(self.board.dir, "STORY1.TXT"), "wb") as f:
            f.write(line.encode("cp437") + b"\r\n")
        story_files.write_story_list(os.path.join(self.board.dir, "STORIES.DAT"), [
            story_files.story_record(title="Webstuhl", display_file_name="STORY1.TXT",
                                     author="Ute Utf", last_update="01-02-91",
                                     last_addition_by="Ute Utf", start_date="01-02-91")])
        self.add_caller("UTE UTF")
        server = Server(tool(), self.board.dir, 1, door_env(), "--utf8")
        self.addCleanup(server.close)
        caller = RemoteCaller(server.port)
        self.addCleanup(caller.close)
        self.log_on(caller, "UTE UTF")
        caller.send("r\r")
        caller.wait_for(READ)
        caller.send("1\r")
        caller.wait_for(CONTINUE)
        self.assertIn(line.encode("utf-8"), caller.raw)
        self.assertNotIn(line.encode("cp437"), caller.raw)
        caller.send("\r")
        caller.wait_for(MENU_PROMPT)
        caller.send("q\r")
        caller.wait_for(BACK)
        caller.send("g")
        caller.wait_closed()


def read_records(board_dir):
    with open(os.path.join(board_dir, "STORIES.DAT"), "rb") as f:
        data = f.read()
    size = story_files.RECORD_SIZE

    def text(raw, offset):
        return raw[offset + 1:offset + 1 + raw[offset]].decode("cp437")
    records = []
    for i in range(0, len(data) - size + 1, size):
        raw = data[i:i + size]
        records.append({"display_file_name": text(raw, 0), "title": text(raw, 36),
                        "last_addition_by": text(raw, 122), "active": raw[148]})
    return records


class DropFileTest(unittest.TestCase):
    """The door as a Linux BBS runs a native stdio door: DOOR32.SYS in the node's directory,
    the caller's socket on the door's stdin and stdout."""

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        self.bbs_node = os.path.join(self.board.dir, "bbs-node")
        os.mkdir(self.bbs_node)

    def call(self, name, level):
        drop = os.path.join(self.bbs_node, "DOOR32.SYS")
        with open(drop, "wb") as f:
            f.write("\r\n".join(["2", "0", "38400", "Linux BBS 1.0", "7", name, "Countess",
                                 str(level), "45", "1", "2"]).encode() + b"\r\n")
        ours, theirs = socket.socketpair()
        door = subprocess.Popen([tool(), "dropfile", self.board.dir, drop], stdin=theirs,
                                stdout=theirs, stderr=subprocess.PIPE, env=door_env(),
                                cwd=self.bbs_node)
        theirs.close()
        caller = RemoteCaller(sock=ours)
        try:
            caller.wait_for(MENU_PROMPT)
            caller.send("l\r")
            caller.wait_for(MENU_PROMPT)
            caller.send("q\r")
            self.assertEqual(door.wait(timeout=20), 0, door.stderr.read())
        finally:
            door.stderr.close()
            caller.close()
        return caller.text

    def users(self):
        with open(os.path.join(self.board.dir, "USERS"), "rb") as f:
            data = f.read()
        return [(data[i:i + 25].decode("cp437").rstrip(), data[i + 107])
                for i in range(0, len(data), 400)]

    def test_stdio_door_from_door32_sys_keeps_the_callers_record(self):
        before = self.users()
        text = self.call("Ada Lovelace", 40)
        self.assertIn("(L)ist stories", text)
        self.assertEqual(self.users(), before + [("ADA LOVELACE", 40)])
        with open(os.path.join(self.board.dir, "NODE2", "PCBOARD.SYS"), "rb") as f:
            self.assertEqual(f.read()[84:109].decode().rstrip(), "ADA LOVELACE")

        self.call("Ada Lovelace", 60)
        self.assertEqual(self.users(), before + [("ADA LOVELACE", 60)])


if __name__ == "__main__":
    unittest.main()
