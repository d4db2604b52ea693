"""Kills (or fails) the door at every write, commit and rename of a scripted save, and checks
what each run leaves on the disk once the next door has opened the stories.

The script is one LOCAL call: B (a new story) and A (an addition to story 1), both typed in the
line editor and saved. The first run strikes the first operation that changes file data
(LTL_FAULT_AT=1:kill), the next the second, and so on, until a run gets through untouched; so
the runs walk every such operation of the call. After each run a second door opens the stories
as a caller would (R of every story, then B as far as the claim of a text file name, aborted),
and the files must then be whole:

- STORIES.DAT holds whole records only (after a kill, a part of a new record may follow
  them, which every reader ignores): story 1 as it was, or with the last update and the last
  writer of the addition; the new story's record only with its whole text;
- every story text is its old bytes, or its old bytes and whole additions;
- no roll-back note (*.RBK) and no scratch file (*.tmp) is left.

A second script is a caller on a modem line (the board's keyboard answering for them): B in
the line editor, B in the full screen editor, A, D of a story, then Q, whose closing writes
the caller's USERS record and PCBOARD.SYS back. Its runs check the same, and also: the deleted
story's text is whole under its own name or its .OLD name; USERS and PCBOARD.SYS are their old
bytes or a whole new image; an addition that was not saved was reported on the screen; the
door ended with 0, or with 99 when the fault struck the closing's write of USERS or of
PCBOARD.SYS ("WRITE FAILURE" for a short write, "[112] Can't open: ...PCBOARD.SYS" for any
other failure to replace PCBOARD.SYS, in $door.err).

    python3 tests/e2e/save_faults.py            the short form: a kill before each operation,
                                                and a kill half-way through each write; the
                                                modem call with a kill before each of its
                                                operations
    python3 tests/e2e/save_faults.py --long     also a full disk and an I/O error at each
                                                operation, and additions of about 6 kB; the
                                                modem call with all four faults

YARNLOOM_BIN and YARNLOOM_BOARD_BIN name the built programs, as for the other e2e tests.
Prints one line per fault kind and the count of runs and failures; exits 1 on any failure.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import types

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402
from door_texts import (ADD_TO, COMMAND_PROMPT, FULL_SCREEN, MENU_PROMPT,  # noqa: E402
                        SEPARATOR, TITLE_PROMPT)

PAUSE = "Press (Enter) to continue:"
MORE = "More: (Enter) or (Y)es, (N)o, (NS)non-stop?"
ABORT = "Abort message entry, (Enter)=no?"
READ = "Number of story to read (Enter)=none?"
LOCAL_NAME = "SYSOP"
OLD_TEXT = (SEPARATOR + b"\r\nAdditions made by: MARY SMITH on 010291\r\n\r\nThe old text.\r\n"
            b"\r\n")
KILLED = -9
KILLED_UNDER_CALL = 128 + 9  # the board tool's code for a door ended by SIGKILL
VISUAL_EDITOR = "(Escape)=Exit"
DELETE = "Number of story to delete (Enter)=none?"
# A save that failed says so: the text's own write, or the story list's.
UNSAVED = (b"Error!  Unable to save your additions ...",
           b"Error!  Unable to write story list data file ...")
MOST_RUNS = 400  # far more operations than one call makes; a run-away walk ends here


def addition(lines):
    text = SEPARATOR + b"\r\n"
    text += ("Additions made by: %s on %s" % (LOCAL_NAME, time.strftime("%m%d%y"))).encode()
    text += b"\r\n\r\n"
    for line in lines:
        text += line.encode("cp437") + b"\r\n"
    return text + b"\r\n"


def old_record():
    return story_files.story_record(
        title="Old", display_file_name="story0", author="Mary Smith", last_update="01-02-91",
        last_addition_by="Mary Smith", start_date="01-02-91")


def filler_record(n):
    return story_files.story_record(
        title="Filler %d" % n, display_file_name="FILLER", author="Mary Smith",
        last_update="01-02-91", last_addition_by="Mary Smith", start_date="01-02-91")


def parse_record(raw):
    def text(offset):
        return raw[offset + 1:offset + 1 + raw[offset]].decode("cp437")
    return {"display_file_name": text(0), "title": text(36), "author": text(87),
            "last_update": text(113), "last_addition_by": text(122), "active": raw[148],
            "start_date": text(149)}


class DoorEnded(Exception):
    """The door ended in the middle of the dialogue (killed, as the fault meant)."""


class Dialogue:
    """Keys for one door, each typed when its prompt is the newest and unanswered."""

    def __init__(self, door):
        self.door = door

    def unanswered(self, prompt):
        """The prompt ends the newest row holding it and the cursor waits behind it."""
        where = self.door.find_text(prompt)
        if not where:
            return False
        row = self.door.row_text(where[0])
        cursor = self.door.screen.cursor
        return row.endswith(prompt) and cursor.y == where[0] and cursor.x >= len(row)

    def wait(self, condition, what):
        """Until the condition holds, and still holds once the door has been given a moment
        more: a screen read in the middle of a redraw can show a prompt row for an instant."""
        def steady():
            return condition() and (self.door.pump(0.005) or True) and condition()
        try:
            self.door.wait_until(steady, timeout=30, what=what)
        except AssertionError:
            if not self.door.child.isalive():
                raise DoorEnded()
            raise

    def answer(self, prompt, keys):
        """Types keys at the prompt, then waits until the door has taken them, so that the
        prompt is never answered twice."""
        self.wait(lambda: self.unanswered(prompt), "prompt %r" % prompt)
        self.door.send(keys)
        self.wait(lambda: not self.unanswered(prompt), "the door to take %r" % keys)

    def back_to_menu(self):
        """After S or R: through pauses, More prompts and a save that failed, to the menu."""
        while True:
            self.wait(lambda: any(self.unanswered(p) for p in
                                  (MENU_PROMPT, PAUSE, MORE, COMMAND_PROMPT)),
                      "the menu after the command")
            if self.unanswered(MENU_PROMPT):
                return
            if self.unanswered(MORE):
                self.answer(MORE, "ns\r")
            elif self.unanswered(PAUSE):
                self.answer(PAUSE, "\r")
            else:  # the save failed and message entry asks again: give the addition up
                self.answer(COMMAND_PROMPT, "a\r")
                self.answer(ABORT, "y\r")

    def write(self, command, answer_prompt, answer, lines):
        self.answer(MENU_PROMPT, command)
        self.answer(answer_prompt, answer + "\r")
        self.answer(FULL_SCREEN, "n\r")
        self.wait(lambda: self.door.find_text(" 1:"), "the first line")
        self.door.send("".join(line + "\r" for line in lines) + "\r")
        self.answer(COMMAND_PROMPT, "s\r")
        self.back_to_menu()


class SaveFaults:
    def __init__(self, lines_per_addition):
        self.new_lines = [("B line %02d " % n) + "b" * 60 for n in range(lines_per_addition)]
        self.added_lines = [("A line %02d " % n) + "a" * 60 for n in range(lines_per_addition)]
        self.failures = []
        self.runs = 0

    # One run ---------------------------------------------------------------------------

    def fresh_board(self, fillers=0):
        """A board whose story list holds story 1 (text story0) and that many more stories."""
        board = harness.Board()
        # Lines enough for the long additions; room for every story in the list.
        board.write_config(("BIOS", "STORIES.DAT", "98", "50"))
        for name in os.listdir(board.dir):
            if name.lower().startswith("story"):
                os.remove(os.path.join(board.dir, name))
        with open(os.path.join(board.dir, "story0"), "wb") as f:
            f.write(OLD_TEXT)
        with open(os.path.join(board.dir, "FILLER"), "wb") as f:
            f.write(OLD_TEXT)
        self.fillers = [filler_record(n) for n in range(fillers)]
        story_files.write_story_list(os.path.join(board.dir, "STORIES.DAT"),
                                     [old_record()] + self.fillers)
        return board

    def start(self, board, env=None):
        door = harness.run_local(board, env=env)
        return door, Dialogue(door)

    def scripted_save(self, board, env=None):
        """The call in the given environment (a fault, a disk limit); its exit code (-9 when
        killed)."""
        door, talk = self.start(board, env)
        try:
            try:
                talk.write("b\r", TITLE_PROMPT, "Fault", self.new_lines)
                talk.write("a\r", ADD_TO, "1", self.added_lines)
                talk.answer(MENU_PROMPT, "q\r")
            except DoorEnded:
                pass
            return door.wait_exit(timeout=30)
        finally:
            door.close()

    def next_opener(self, board):
        """A second door reads every story and, while a note is left (a new story whose door
        died before its record was written), begins one as far as its text file's name."""
        door, talk = self.start(board)
        try:
            for n in self.stories_to_read(board):
                talk.answer(MENU_PROMPT, "r\r")
                talk.answer(READ, "%d\r" % n)
                talk.back_to_menu()
            if not any(name.upper().endswith(".RBK") for name in os.listdir(board.dir)):
                talk.answer(MENU_PROMPT, "q\r")
                return door.wait_exit(timeout=30)
            talk.answer(MENU_PROMPT, "b\r")
            talk.answer(TITLE_PROMPT, "Probe\r")
            talk.answer(FULL_SCREEN, "n\r")
            talk.wait(lambda: talk.door.find_text(" 1:"), "the first line")
            talk.door.send("\r")
            talk.answer(COMMAND_PROMPT, "a\r")
            talk.answer(ABORT, "y\r")
            talk.answer(MENU_PROMPT, "q\r")
            return door.wait_exit(timeout=30)
        except DoorEnded:
            return door.wait_exit(timeout=30)
        finally:
            door.close()

    def stories_to_read(self, board):
        """Every active story: a deleted one is not offered."""
        return [n for n, record in enumerate(self.records(board)[1], 1) if record["active"]]

    # Checks ----------------------------------------------------------------------------

    @staticmethod
    def records(board):
        with open(os.path.join(board.dir, "STORIES.DAT"), "rb") as f:
            data = f.read()
        size = story_files.RECORD_SIZE
        return data, [parse_record(data[i:i + size]) for i in range(0, len(data) - size + 1, size)]

    def check(self, board, killed=False):
        """What is wrong with the files, one text per fault found. A kill half-way through
        the write of a new record may leave a part of it behind the whole records: every reader
        ignores it, and the next new story's record is written over it."""
        wrong = []
        data, records = self.records(board)
        texts = {}
        for name in os.listdir(board.dir):
            if name.upper().endswith(".RBK") or name.lower().endswith(".tmp"):
                wrong.append("%s left behind" % name)
            elif name.lower().startswith("story") and name.upper() != "STORIES.DAT":
                with open(os.path.join(board.dir, name), "rb") as f:
                    texts[name] = f.read()
        if len(data) % story_files.RECORD_SIZE and not killed:
            wrong.append("STORIES.DAT is %d bytes: a part of a record" % len(data))
        story0 = texts.get("story0")
        added = addition(self.added_lines)
        if story0 not in (OLD_TEXT, OLD_TEXT + added):
            wrong.append("story0 is neither its old text nor the old text and the addition "
                         "(%s bytes)" % (len(story0) if story0 is not None else "no"))
        new_text = addition(self.new_lines)
        for name, text in texts.items():
            if name != "story0" and text not in (b"", new_text):
                wrong.append("%s holds %d bytes, not the whole new story" % (name, len(text)))
        today = time.strftime("%m-%d-%y")
        before = parse_record(old_record())
        after = dict(before, last_update=today, last_addition_by="Sysop")
        for n, record in enumerate(records, 1):
            if n == 1:
                if record not in (before, after):
                    wrong.append("story 1's record is torn: %r" % record)
                elif record == after and story0 != OLD_TEXT + added:
                    wrong.append("story 1's record names an addition that is not in its text")
            elif n - 2 < len(self.fillers) and record == parse_record(self.fillers[n - 2]):
                pass
            elif record["title"] == "Fault" and record["active"]:
                if texts.get(record["display_file_name"]) != new_text:
                    wrong.append("the new story's record has no whole text")
            elif record["active"]:
                wrong.append("record %d is torn or unknown: %r" % (n, record))
        return wrong

    # The walk --------------------------------------------------------------------------

    def walk(self, kind, operations=None):
        """Strikes operation 1, 2, ... with the fault: a kill until a run gets through
        untouched, any other fault up to the given count. The count of operations struck."""
        for n in range(1, (operations or MOST_RUNS) + 1):
            board = self.fresh_board()
            try:
                fault = "%d:%s" % (n, kind)
                code = self.run_once(board, {"LTL_FAULT_AT": fault})
                self.runs += 1
                if not self.ending_expected(board, kind, code):
                    self.failures.append("%s: the door ended with %s" % (fault, code))
                self.next_opener(board)
                for what in self.check(board, killed=code == KILLED):
                    self.failures.append("%s: %s" % (fault, what))
                if operations is None and code == 0:
                    return n - 1
            finally:
                board.close()
        if operations is None:
            self.failures.append("%s: still striking after %d runs" % (kind, MOST_RUNS))
        return operations or MOST_RUNS

    def run_once(self, board, env):
        return self.scripted_save(board, env)

    @staticmethod
    def ending_expected(board, kind, code):
        """A kill ends the door with SIGKILL or not at all. Any other fault lets the call go
        on, unless it strikes the closing's write of the caller's USERS record, which the kit
        ends on the fatal path by design (exit code 99, "WRITE FAILURE" in $door.err)."""
        if kind in ("kill", "tear"):
            return code in (0, KILLED)
        if code == 99:
            with open(os.path.join(board.dir, "$door.err"), "rb") as f:
                error = f.read()
            return b"WRITE FAILURE" in error and b"USERS" in error
        return code == 0

    def untouched(self):
        """The call without a fault: both additions saved."""
        board = self.fresh_board()
        try:
            code = self.scripted_save(board)
            self.runs += 1
            if code != 0:
                self.failures.append("untouched: the door ended with %s" % code)
            data, records = self.records(board)
            if len(records) != 2 or self.check(board):
                self.failures.append("untouched: %r" % (self.check(board) or records))
        finally:
            board.close()


    def full_disk_run(self, board, what, env=None):
        code = self.scripted_save(board, env)
        self.runs += 1
        if code != 0:
            self.failures.append("%s: the door ended with %s" % (what, code))
        self.next_opener(board)
        for found in self.check(board):
            self.failures.append("%s: %s" % (what, found))

    def walk_disk_limit(self, step):
        """A disk that takes 0, step, 2 * step, ... more bytes (LTL_DISK_LIMIT), past all that
        the call writes; the story list holds three stories, as a small board's does."""
        growth = len(addition(self.new_lines)) + len(addition(self.added_lines)) + 400
        rooms = range(0, growth + step, step)
        for room in rooms:
            board = self.fresh_board(fillers=2)
            try:
                self.full_disk_run(board, "%d bytes of room" % room,
                                   {"LTL_DISK_LIMIT": str(room)})
            finally:
                board.close()
        return len(rooms)

    def walk_real_full_disk(self, pages):
        """A real small tmpfs with 0, 1, ... pages free; the story list holds 25 stories, so
        the new record crosses into a new page. False where no tmpfs can be mounted."""
        for free in range(pages):
            board = self.fresh_board(fillers=24)
            try:
                with FullTmpfs(board.dir, free) as disk:
                    if disk is None:
                        return False
                    self.full_disk_run(disk, "a real disk with %d pages free" % free)
            finally:
                board.close()
        return True


class ModemCallFaults(SaveFaults):
    """The modem call: B in each editor, A, D and Q, the caller named SYSOP (the sample
    board's level 110, who may delete), their closing writing USERS and PCBOARD.SYS."""

    CALLER = "SYSOP"

    def __init__(self, lines_per_addition):
        super().__init__(lines_per_addition)
        self.visual_lines = [("V line %02d " % n) + "v" * 50 for n in range(lines_per_addition)]
        self.output = b""
        self.before = {}
        self.pcboard_wrong = []

    def fresh_board(self, fillers=0):
        board = super().fresh_board(fillers)
        with open(os.path.join(board.dir, "story9"), "wb") as f:
            f.write(OLD_TEXT)
        self.deleted = story_files.story_record(
            title="Doomed", display_file_name="story9", author="Mary Smith",
            last_update="01-02-91", last_addition_by="Mary Smith", start_date="01-02-91")
        self.fillers = [self.deleted] + self.fillers
        story_files.write_story_list(os.path.join(board.dir, "STORIES.DAT"),
                                     [old_record()] + self.fillers)
        return board

    def start(self, board, env=None):
        """The next caller at the board's keyboard, not in LOCAL mode: their door also clears
        what a killed door left beside PCBOARD.SYS."""
        door = harness.run_call(board, self.CALLER, env=env)
        return door, Dialogue(door)

    def stories_to_read(self, board):
        """Story 1 alone: opening the list is what applies a roll-back note, and the files
        are read by the checks."""
        return [1]

    def write_visual(self, title, lines):
        self.talk.answer(MENU_PROMPT, "b\r")
        self.talk.answer(TITLE_PROMPT, title + "\r")
        self.talk.answer(FULL_SCREEN, "y\r")
        self.talk.wait(lambda: self.door.find_text(VISUAL_EDITOR), "the full screen editor")
        self.door.send("\r".join(lines))
        self.talk.wait(lambda: self.door.find_text(lines[-1]), "the last line typed")
        self.door.send("\x15")  # Ctrl-U leaves the editor for the command prompt
        self.talk.answer(COMMAND_PROMPT, "s\r")
        self.talk.back_to_menu()

    def scripted_save(self, board, env=None):
        master, slave = os.openpty()
        # The pty's far end stays open and is read: the line keeps its carrier and never
        # stalls, and the keyboard answers for the caller.
        reader = threading.Thread(target=drain, args=(master,), daemon=True)
        reader.start()
        call_env = {"LTL_COM1": os.ttyname(slave), **(env or {})}
        self.door = harness.Door(["call", board.dir, self.CALLER, "--door", harness.door_binary(),
                                  "--speed", "38400"], program=harness.board_tool(), env=call_env)
        self.talk = Dialogue(self.door)
        self.before = {}
        try:
            self.door.wait_for_text(MENU_PROMPT, timeout=30)
            self.before = {name: harness.read(os.path.join(board.dir, name))
                           for name in ("USERS", "PCBOARD.SYS")}
            try:
                self.talk.write("b\r", TITLE_PROMPT, "Fault", self.new_lines)
                self.write_visual("Visual", self.visual_lines)
                self.talk.write("a\r", ADD_TO, "1", self.added_lines)
                self.talk.answer(MENU_PROMPT, "d\r")
                self.talk.answer(DELETE, "2\r")
                self.talk.back_to_menu()  # through the pause after a failed write
                self.talk.answer(MENU_PROMPT, "q\r")
            except DoorEnded:
                pass
            code = self.door.wait_exit(timeout=30)
            self.output = bytes(self.door.output)
            # Read now: the next caller's board tool writes PCBOARD.SYS afresh.
            self.pcboard_wrong = self.check_pcboard_files(board)
            return KILLED if code == KILLED_UNDER_CALL else code
        finally:
            self.door.close()
            os.close(slave)  # the reader's next read ends with EIO
            reader.join(timeout=10)
            os.close(master)

    def visual_text(self):
        return addition(self.visual_lines)

    def check(self, board, killed=False):
        wrong = []
        data, records = self.records(board)
        texts = {}
        for name in os.listdir(board.dir):
            if name.upper().endswith(".RBK") or name.lower().endswith(".tmp"):
                wrong.append("%s left behind" % name)
            elif name.lower().startswith("story") and name.upper() != "STORIES.DAT":
                texts[name] = harness.read(os.path.join(board.dir, name))
        if len(data) % story_files.RECORD_SIZE and not killed:
            wrong.append("STORIES.DAT is %d bytes: a part of a record" % len(data))
        story0 = texts.pop("story0", None)
        added = addition(self.added_lines)
        if story0 not in (OLD_TEXT, OLD_TEXT + added):
            wrong.append("story0 is neither its old text nor the old text and the addition")
        doomed = [texts.pop(name) for name in ("story9", "story9.OLD") if name in texts]
        if OLD_TEXT not in doomed:
            wrong.append("the deleted story's text is whole under neither name")
        new_texts = {"Fault": addition(self.new_lines), "Visual": self.visual_text()}
        for name, text in texts.items():
            if text not in (b"", *new_texts.values()):
                wrong.append("%s holds %d bytes, not a whole new story" % (name, len(text)))
        today = time.strftime("%m-%d-%y")
        before = parse_record(old_record())
        after = dict(before, last_update=today, last_addition_by="Sysop")
        doomed_record = parse_record(self.deleted)
        for n, record in enumerate(records, 1):
            if n == 1:
                if record not in (before, after):
                    wrong.append("story 1's record is torn: %r" % record)
                elif record == after and story0 != OLD_TEXT + added:
                    wrong.append("story 1's record names an addition that is not in its text")
            elif n == 2:
                if record not in (doomed_record, dict(doomed_record, active=0)):
                    wrong.append("the deleted story's record is torn: %r" % record)
            elif n - 2 < len(self.fillers) and record == parse_record(self.fillers[n - 2]):
                pass
            elif record["title"] in new_texts and record["active"]:
                if texts.get(record["display_file_name"]) != new_texts[record["title"]]:
                    wrong.append("the record of %s has no whole text" % record["title"])
            elif record["active"]:
                wrong.append("record %d is torn or unknown: %r" % (n, record))
        wrong += self.pcboard_wrong
        wrong += self.check_reported(story0, records, new_texts)
        return wrong

    def check_pcboard_files(self, board):
        """USERS and PCBOARD.SYS: the old bytes, or a new image as long as the old in which
        the caller's name still stands where it stood."""
        wrong = []
        name_bytes = self.CALLER.encode()
        for name, old in self.before.items():
            new = harness.read(os.path.join(board.dir, name))
            if new == old:
                continue
            at = old.find(name_bytes)
            if len(new) != len(old) or at < 0 or new[at:at + len(name_bytes)] != name_bytes:
                wrong.append("%s is neither its old bytes nor a whole new image (%d bytes, "
                             "was %d)" % (name, len(new), len(old)))
        return wrong

    def check_reported(self, story0, records, new_texts):
        """An addition that did not reach its story while the door lived on was reported."""
        if self.code != 0:
            return []
        titles = {r["title"] for r in records if r["active"]}
        lost = story0 != OLD_TEXT + addition(self.added_lines) or not set(new_texts) <= titles
        if lost and not any(text in self.output for text in UNSAVED):
            return ["an addition was not saved and no error was shown"]
        return []

    def walk(self, kind, operations=None):
        self.code = None
        return super().walk(kind, operations)

    def run_once(self, board, env):
        self.code = self.scripted_save(board, env)
        return self.code

    def untouched(self):
        self.code = None
        board = self.fresh_board()
        try:
            self.code = self.scripted_save(board)
            self.runs += 1
            if self.code != 0:
                self.failures.append("modem call untouched: the door ended with %s" % self.code)
            data, records = self.records(board)
            active = [r for r in records if r["active"]]
            found = self.check(board)
            # Story 1, the fillers and the two new stories; the deleted one no longer.
            if len(active) != len(self.fillers) + 2 or records[1]["active"] or found:
                self.failures.append("modem call untouched: %r" % (found or records))
        finally:
            board.close()

    @staticmethod
    def ending_expected(board, kind, code):
        if kind in ("kill", "tear"):
            return code in (0, KILLED)
        if code == 99:
            # A write of USERS or PCBOARD.SYS that falls short is a WRITE FAILURE; PCBOARD.SYS
            # is replaced whole, so any other failure of it is the one of creating it (112).
            error = harness.read(os.path.join(board.dir, "$door.err"))
            return ((b"WRITE FAILURE" in error and (b"USERS" in error or b"PCBOARD.SYS" in error))
                    or (b"[112] Can't open: " in error and b"PCBOARD.SYS" in error))
        return code == 0


def drain(fd):
    """Reads a pty's far end until its line is gone."""
    try:
        while os.read(fd, 65536):
            pass
    except OSError:
        pass


class FullTmpfs:
    """The board's files copied onto a tmpfs of its own, filled up to the given free pages;
    None where this machine lets no tmpfs be mounted (not root, a container)."""

    PAGE = 4096

    def __init__(self, board_dir, free_pages):
        self.source = board_dir
        self.free_pages = free_pages
        self.mount = None

    def __enter__(self):
        self.mount = tempfile.mkdtemp(prefix="yarnloom-full-")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", self.mount],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if mounted.returncode != 0:
            os.rmdir(self.mount)
            self.mount = None
            return None
        for name in os.listdir(self.source):
            shutil.copy(os.path.join(self.source, name), self.mount)
        stat = os.statvfs(self.mount)
        fill = stat.f_bavail * stat.f_frsize - self.free_pages * self.PAGE
        with open(os.path.join(self.mount, "FULL.BIN"), "wb") as f:
            f.write(b"\0" * fill)
        return types.SimpleNamespace(dir=self.mount)

    def __exit__(self, *exc):
        if self.mount:
            subprocess.run(["umount", self.mount], check=False)
            os.rmdir(self.mount)


def run(long_form=False, report=print):
    """Every walk; the failures found (an empty list when all runs left whole files)."""
    faults = SaveFaults(lines_per_addition=80 if long_form else 6)
    faults.untouched()
    operations = faults.walk("kill")
    report("kill before each of %d operations, %d failures" % (operations, len(faults.failures)))
    for kind in ("tear", "full", "eio") if long_form else ("tear",):
        faults.walk(kind, operations)
        report("%s at each of %d operations, %d failures" % (kind, operations,
                                                             len(faults.failures)))
    rooms = faults.walk_disk_limit(step=61 if long_form else 373)
    report("a full disk at %d sizes of room, %d failures" % (rooms, len(faults.failures)))
    if faults.walk_real_full_disk(pages=6 if long_form else 2):
        report("a real full tmpfs, %d failures" % len(faults.failures))
    else:
        report("a real full tmpfs: none can be mounted here, not run")
    modem = ModemCallFaults(lines_per_addition=40 if long_form else 3)
    modem.untouched()
    operations = modem.walk("kill")
    report("modem call (B twice, A, D, Q): kill before each of %d operations, %d failures"
           % (operations, len(modem.failures)))
    for kind in ("tear", "full", "eio") if long_form else ():
        modem.walk(kind, operations)
        report("modem call: %s at each of %d operations, %d failures" % (kind, operations,
                                                                         len(modem.failures)))
    runs = faults.runs + modem.runs
    failures = faults.failures + modem.failures
    report("%d runs, %d failures" % (runs, len(failures)))
    return failures


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--long", action="store_true",
                        help="a full disk and I/O errors at each operation too, larger additions")
    args = parser.parse_args(argv)
    failures = run(args.long)
    for failure in failures:
        print("  " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
