"""Calls that end from outside the door: the board's hang-up (SIGHUP), a shutdown (SIGTERM) and
the sysop's terminal closing. Each must close the call as one that ended in the door: USERS
and PCBOARD.SYS written back whole, the caller log right, exit code 0."""

import os
import signal
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402
from door_texts import SEPARATOR  # noqa: E402
from test_story_lock import RecordHolder  # noqa: E402

PROMPT = "What would you like to do?"
MORE = "More: (Enter) or (Y)es, (N)o, (NS)non-stop?"
FULL_SCREEN = "Use Full Screen Editor, (Enter)=yes?"
COMMAND_PROMPT = "Message Entry Command?"
VISUAL_EDITOR = "(Escape)=Exit"
USERS_RECORD = 400
STARS = b"*" * 62


read = harness.read
children = harness.children


def running(pid):
    """Alive and not a zombie waiting to be reaped."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def reap(door):
    """Waits for the program the harness started, whose terminal the test closed itself."""
    try:
        _, status = os.waitpid(door.child.pid, 0)
    except ChildProcessError:
        status = None
    # The harness's own close would wait for it a second time.
    door.child.isalive = lambda: False
    door.child.close = lambda *args, **kwargs: None
    return status


def wait_gone(pid, timeout):
    deadline = time.monotonic() + timeout
    while running(pid):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class CallEndingTest(unittest.TestCase):

    def setUp(self):
        if not harness.board_tool():
            self.skipTest("the board stand-in (YARNLOOM_BOARD_BIN) is not built")
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        self.board.write_config()

    def path(self, name):
        return os.path.join(self.board.dir, name)

    def caller_log(self):
        path = self.path("CALLER")
        return read(path) if os.path.exists(path) else b""

    def remote_call(self, env=None):
        """A caller on a modem (the local keyboard answers for now), the door at its menu."""
        door = harness.run_call(self.board, "JOHN DOE", "--speed", "2400", "--minutes", "60",
                                env={**harness.modem_line(self), **(env or {})})
        self.addCleanup(door.close)
        door.wait_for_text(PROMPT)
        pids = []
        door.wait_until(lambda: pids.extend(children(door.child.pid)) or pids, 5, "the door")
        return door, pids[0]

    def check_logoff(self, log_before, sys_size, extra_line=None):
        log = self.caller_log()[len(log_before):]
        lines = [log[i:i + 64] for i in range(0, len(log), 64)]
        self.assertTrue(lines and all(len(l) == 64 and l.endswith(b"\r\n") for l in lines), log)
        text = [l[:62].rstrip() for l in lines]
        if extra_line:
            self.assertIn(extra_line, text)
        self.assertTrue(any(t.startswith(b"      Minutes Used: ") for t in text), text)
        off = [t for t in text if b" Off " in t]
        self.assertEqual(len(off), 1, text)
        self.assertTrue(off[0].endswith(b"JOHN DOE Off Abnormally"), off[0])
        self.assertEqual(text[-1], STARS)
        written = read(self.path("PCBOARD.SYS"))
        self.assertEqual(len(written), sys_size)
        self.assertEqual(written[9:128], b" " * 119)

    def test_hang_up_and_shutdown_at_the_menu_close_the_call(self):
        for number, line in [(signal.SIGHUP, b"      Carrier Lost ..."),
                             (signal.SIGTERM, b"      Automatic Disconnect Completed!")]:
            with self.subTest(signal=number):
                log_before = self.caller_log()
                users_before = read(self.path("USERS"))
                door, pid = self.remote_call()
                sys_size = len(read(self.path("PCBOARD.SYS")))
                os.kill(pid, number)
                self.assertEqual(door.wait_exit(timeout=10), 0)
                self.check_logoff(log_before, sys_size, line)
                users = read(self.path("USERS"))
                self.assertEqual(len(users), len(users_before))

    def test_a_full_disk_at_the_close_of_a_hung_up_call_ends_without_stalling(self):
        # The disk takes no more bytes: the call still reaches its menu (the caller log is
        # skipped), and at the close PCBOARD.SYS cannot be written back. The fatal path must
        # not wait on the hung-up line for each character of its message.
        door, pid = self.remote_call(env={"LTL_DISK_LIMIT": "0"})
        sys_before = read(self.path("PCBOARD.SYS"))
        os.kill(pid, signal.SIGHUP)
        start = time.monotonic()
        # The hang-up gives a modem that connected at another speed 5 seconds to settle.
        door.wait_for_text("(15 second delay)", timeout=8)
        self.assertEqual(door.wait_exit(timeout=20), 99)
        self.assertLess(time.monotonic() - start, 8 + 15)
        # "$door.err" is on the full disk too: the sysop's screen is where the error stays.
        self.assertIn("WRITE FAILURE", door.screen_text())
        self.assertEqual(read(self.path("PCBOARD.SYS")), sys_before)

    def write_one_story(self):
        story_files.write_stories(self.board.dir, {1: story_files.story_record(
            title="Long", display_file_name="STORY1.TXT", author="Mary Smith",
            last_update="01-02-91", last_addition_by="Mary Smith", start_date="01-02-91")})
        story_files.write_story_text(self.board.dir, "STORY1.TXT",
                                     ["Line %02d of the story" % n for n in range(1, 61)])

    def at_more(self, door):
        door.send("r\r")
        door.wait_for_text("Number of story to read")
        door.send("1\r")
        door.wait_for_text(MORE)

    def into_line_editor(self, door):
        door.send("a\r")
        door.wait_for_text("Number of story to add to")
        door.send("1\r")
        door.wait_for_text(FULL_SCREEN)
        door.send("n\r")
        door.wait_for_text(" 1:")

    def at_entry_command(self, door):
        self.into_line_editor(door)
        door.send("Never to be saved.\r\r")
        door.wait_for_text(COMMAND_PROMPT)

    def typing_lines(self, door):
        self.into_line_editor(door)
        door.send("Never to be saved.\rNor this")
        door.wait_for_text(" 2: Nor this")

    def in_visual_editor(self, door):
        door.send("a\r")
        door.wait_for_text("Number of story to add to")
        door.send("1\r")
        door.wait_for_text(FULL_SCREEN)
        door.send("\r")
        door.wait_for_text(VISUAL_EDITOR)
        door.send("Never to be saved.")
        door.wait_for_text("Never to be saved.")

    def test_hang_up_and_shutdown_in_more_message_entry_and_the_visual_editor(self):
        self.write_one_story()
        places = [("More", self.at_more), ("entry command", self.at_entry_command),
                  ("typing lines", self.typing_lines), ("visual editor", self.in_visual_editor)]
        for place, go_there in places:
            for number, line in [(signal.SIGHUP, b"      Carrier Lost ..."),
                                 (signal.SIGTERM, b"      Automatic Disconnect Completed!")]:
                with self.subTest(place=place, signal=number):
                    log_before = self.caller_log()
                    users_before = read(self.path("USERS"))
                    stories_before = read(self.path("STORIES.DAT"))
                    text_before = read(self.path("STORY1.TXT"))
                    door, pid = self.remote_call()
                    sys_size = len(read(self.path("PCBOARD.SYS")))
                    go_there(door)
                    os.kill(pid, number)
                    self.assertEqual(door.wait_exit(timeout=15), 0)
                    self.check_logoff(log_before, sys_size, line)
                    self.assertNotIn(b"Never to be saved", self.caller_log())
                    self.assertEqual(read(self.path("STORIES.DAT")), stories_before)
                    self.assertEqual(read(self.path("STORY1.TXT")), text_before)
                    users = read(self.path("USERS"))
                    self.assertEqual(len(users), len(users_before))
                    changed = {i // USERS_RECORD for i in range(len(users))
                               if users[i] != users_before[i]}
                    self.assertEqual(len(changed), 1, "only the caller's record is rewritten")
                    self.assertEqual([n for n in os.listdir(self.board.dir)
                                      if n.endswith(".tmp")], [])

    def test_closing_the_sysops_terminal_ends_a_local_call(self):
        users_before = read(self.path("USERS"))
        door = harness.run_local(self.board)
        self.addCleanup(door.close)
        door.wait_for_text(PROMPT)
        pid = door.child.pid
        os.close(door.child.child_fd)
        self.assertTrue(wait_gone(pid, 10), "the door kept running without its terminal")
        status = reap(door)
        self.assertTrue(os.WIFEXITED(status), status)
        self.assertEqual(os.WEXITSTATUS(status), 0)
        self.assertEqual(len(read(self.path("USERS"))), len(users_before))
        self.assertEqual(self.caller_log(), b"")  # a LOCAL call logs no logoff

    def test_a_remote_call_goes_on_headless_when_the_sysops_terminal_closes(self):
        log_before = self.caller_log()
        door, pid = self.remote_call()
        sys_size = len(read(self.path("PCBOARD.SYS")))
        os.close(door.child.child_fd)
        time.sleep(1.0)
        self.assertTrue(running(pid), "the call ended with the terminal")
        # Waiting headless, the door sleeps in its waits instead of spinning.
        with open("/proc/%d/stat" % pid) as f:
            before = sum(int(v) for v in f.read().split()[13:15])
        time.sleep(1.0)
        with open("/proc/%d/stat" % pid) as f:
            after = sum(int(v) for v in f.read().split()[13:15])
        self.assertLess(after - before, 20, "CPU ticks in a second of waiting")
        os.kill(pid, signal.SIGTERM)
        self.assertTrue(wait_gone(pid, 10))
        reap(door)
        self.check_logoff(log_before, sys_size, b"      Automatic Disconnect Completed!")


    # -- signals that come together --------------------------------------------------------
    # A supervisor sends SIGHUP and then SIGTERM at once; a board may send its hang-up more
    # than once. The call closes whole all the same: the signals after the first are held
    # while the door closes or saves.

    def check_closed_whole(self, door, before, sys_size):
        log_before, users_before, stories_before, text_before = before
        self.assertEqual(door.wait_exit(timeout=20), 0)
        self.check_logoff(log_before, sys_size, b"      Carrier Lost ...")
        users = read(self.path("USERS"))
        self.assertEqual(len(users), len(users_before))
        changed = {i // USERS_RECORD for i in range(len(users)) if users[i] != users_before[i]}
        self.assertEqual(len(changed), 1, "the caller's record is rewritten")
        self.assertEqual([n for n in os.listdir(self.board.dir) if n.endswith(".tmp")], [])

    def snapshot(self):
        return (self.caller_log(), read(self.path("USERS")), read(self.path("STORIES.DAT")),
                read(self.path("STORY1.TXT")))

    def test_signals_that_come_together_close_the_call_whole(self):
        self.write_one_story()
        hup, term = signal.SIGHUP, signal.SIGTERM
        rows = [
            ("the menu", None, [hup]),
            ("the menu", None, [hup, hup]),
            ("the menu", None, [hup, hup, hup]),
            ("the menu", None, [hup, term]),
            ("More", self.at_more, [hup, term]),
            ("typing lines", self.typing_lines, [hup, hup, hup]),
            ("entry command", self.at_entry_command, [hup, term]),
            ("visual editor", self.in_visual_editor, [hup, term]),
        ]
        for place, go_there, signals in rows:
            with self.subTest(place=place, signals=signals):
                before = self.snapshot()
                door, pid = self.remote_call()
                sys_size = len(read(self.path("PCBOARD.SYS")))
                if go_there:
                    go_there(door)
                for number in signals:
                    os.kill(pid, number)
                self.check_closed_whole(door, before, sys_size)
                self.assertEqual(read(self.path("STORIES.DAT")), before[2])
                self.assertEqual(read(self.path("STORY1.TXT")), before[3])

    def test_signals_during_the_closing_wait_for_it_to_end(self):
        self.write_one_story()
        before = self.snapshot()
        door, pid = self.remote_call()
        sys_size = len(read(self.path("PCBOARD.SYS")))
        os.kill(pid, signal.SIGHUP)
        # The Off line is logged; the hang-up's wait for the modem (the speeds differ: five
        # seconds) and the write-back are still to come.
        door.wait_until(lambda: b" Off " in self.caller_log()[len(before[0]):], 10,
                        "the Off line in the caller log")
        for number in (signal.SIGHUP, signal.SIGHUP, signal.SIGTERM):
            os.kill(pid, number)
        self.check_closed_whole(door, before, sys_size)

    def test_signals_while_a_new_story_is_saved_let_the_save_finish(self):
        self.write_one_story()
        before = self.snapshot()
        holder = RecordHolder(self.path("STORIES.DAT"))
        self.addCleanup(holder.close)
        door, pid = self.remote_call()
        sys_size = len(read(self.path("PCBOARD.SYS")))
        door.send("b\r")
        door.wait_for_text("Title, (Enter)=abort?")
        door.send("Held tale\r")
        door.wait_for_text(FULL_SCREEN)
        door.send("n\r")
        door.wait_for_text(" 1:")
        door.send("Saved though the line went.\r\r")
        door.wait_for_text(COMMAND_PROMPT)
        # Another node holds the free slot, so the new story's record waits for it after its
        # text is saved; the signals come in that wait.
        holder.hold(2, 2)
        files_before = {name: read(self.path(name)) for name in os.listdir(self.board.dir)
                        if os.path.isfile(self.path(name))}
        door.send("s\r")

        def saved_text():
            # The new story's text file, claimed (empty) when B began, holds the addition.
            for name, old in files_before.items():
                if not old and SEPARATOR in read(self.path(name)):
                    return name
            return None

        door.wait_until(lambda: saved_text() is not None, 10, "the saved text")
        os.kill(pid, signal.SIGHUP)
        os.kill(pid, signal.SIGTERM)
        # The save is waiting for the slot, not killed and not given up.
        self.assertFalse(wait_gone(pid, 1.0), "the door ended before its save did")
        holder.let_go(2, 2)
        self.check_closed_whole(door, before, sys_size)
        stories = read(self.path("STORIES.DAT"))
        self.assertEqual(stories[:story_files.RECORD_SIZE], before[2])
        record = stories[story_files.RECORD_SIZE:2 * story_files.RECORD_SIZE]
        self.assertEqual(record[37:37 + len(b"Held tale")], b"Held tale")
        name = saved_text()
        self.assertEqual(record[1:1 + record[0]].upper(), name.upper().encode())
        self.assertIn(b"Saved though the line went.", read(self.path(name)))

    def test_the_start_removes_the_scratch_files_of_a_killed_door_only(self):
        ended = os.fork()
        if ended == 0:
            os._exit(0)
        os.waitpid(ended, 0)
        stale = self.path("PCBOARD.SYS.%d-0.tmp" % ended)
        live = self.path("PCBOARD.SYS.%d-0.tmp" % os.getpid())  # a node writing right now
        for name in (stale, live):
            with open(name, "wb") as f:
                f.write(b"half a PCBOARD.SYS")
        self.addCleanup(lambda: os.path.exists(live) and os.unlink(live))
        door, _ = self.remote_call()
        self.assertFalse(os.path.exists(stale))
        self.assertTrue(os.path.exists(live))
        door.send("q\r")
        self.assertEqual(door.wait_exit(timeout=10), 0)

    def test_an_interrupt_signal_is_ignored_like_ctrl_break(self):
        log_before = self.caller_log()
        door, pid = self.remote_call()
        os.kill(pid, signal.SIGINT)
        door.send("q\r")
        self.assertEqual(door.wait_exit(timeout=10), 0)
        self.assertEqual(self.caller_log(), log_before)  # the caller left the door, still on

    def test_other_fatal_signals_give_the_terminal_back_first(self):
        for number in (signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM):
            with self.subTest(signal=number):
                door = harness.run_local(self.board)
                self.addCleanup(door.close)
                door.wait_for_text(PROMPT)
                fd = door.child.child_fd
                self.assertFalse(termios.tcgetattr(fd)[3] & termios.ICANON, "raw at the menu")
                drawn = len(door.output)
                os.kill(door.child.pid, number)
                self.assertEqual(door.wait_exit(timeout=10), -number)
                self.assertIn(b"\x1b[?1049l", door.output[drawn:], "full-screen mode left")


if __name__ == "__main__":
    unittest.main()
