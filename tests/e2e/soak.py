"""A soak of `yarnloom-board serve`: 16 nodes, 16 callers beginning, adding to, reading and
deleting stories round after round, some of them dropping the line at a random point, and one
caller who never reads what the door sends. Every 10 s (5 s in the short form) serve's memory
and descriptors and each door's memory are sampled from /proc and printed. Afterwards:

- every addition that was saved is in its story's text file exactly once, one that was not
  saved is in none, and one whose caller hung up right after S is in one at most;
- the story list holds whole records, the active ones exactly the stories begun and not
  deleted, each with its text file; no record is left locked and no scratch file is left;
- serve's and each door's memory and serve's descriptors stayed flat, no door was left a
  zombie, and serve stopped with 0 on SIGTERM.

    YARNLOOM_BIN=build/debug/yarnloom YARNLOOM_BOARD_BIN=build/debug/yarnloom-board \\
      python3 tests/e2e/soak.py [--long | --seconds N]

The short form (30 s) runs in the suite as tests/e2e/test_soak.py; --long runs 10 minutes.
"""

import argparse
import fcntl
import os
import random
import re
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import story_files  # noqa: E402
from door_texts import (ADD_TO, COMMAND_PROMPT, FULL_SCREEN, MENU_PROMPT,  # noqa: E402
                        SEPARATOR, TITLE_PROMPT)
from remote_caller import RemoteCaller  # noqa: E402

NODES = 16
CALLERS = 16
PASSWORD = "LOOM"
READ = "Number of story to read (Enter)=none?"
DELETE = "Number of story to delete (Enter)=none?"
CONTINUE = "Press (Enter) to continue:"
ABORT = "Abort message entry, (Enter)=no?"
BACK = "(D) the door again, (G) goodbye?"
BUSY = "every node is busy"
WAIT = 90.0  # for any one answer: the machine may be loaded
# The board's limit of active stories, and below it the most the callers begin stories
# towards, so that a begin is refused only in a race.
STORY_LIMIT = 60
MOST_ACTIVE = 48
OWN_STORIES = 4
# Callers 0 to 3 stay on line the whole soak (unless they hang up), the others for a few rounds.
STAYING = 4

# Growth allowed after the warm-up. The sanitizer build keeps freed memory for a while; its
# quarantine is made small for the soak, so what is left is the program's own.
SERVE_GROWTH_KB = 8 * 1024
DOOR_GROWTH_KB = 4 * 1024


class Dropped(Exception):
    """The caller hangs up here on purpose."""


class Ledger:
    """What the callers did, for the checks afterwards; shared by the caller threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.saved = {}      # marker -> title of the story it was saved to
        self.unsaved = set()  # markers never saved
        self.maybe = {}      # marker -> title: hung up right after S
        self.begun = set()   # titles of stories saved
        self.maybe_begun = set()
        self.deleted = set()
        self.counts = {"rounds": 0, "drops": 0, "busy": 0, "reads": 0}
        self.refusals = {}  # the door's "Sorry, ..." -> how often

    def count(self, what):
        with self.lock:
            self.counts[what] += 1

    def note_addition(self, marker, title, saved, begins_story=False):
        """An addition's end: saved (True), hung up right after S (None) or not saved."""
        with self.lock:
            if saved:
                self.saved[marker] = title
                if begins_story:
                    self.begun.add(title)
            elif saved is None:
                self.maybe[marker] = title
                if begins_story:
                    self.maybe_begun.add(title)
            else:
                self.unsaved.add(marker)


class SoakCaller:
    """One caller thread: calls again and again until the time is up."""

    def __init__(self, soak, index):
        self.soak = soak
        self.index = index
        self.name = "SOAK CALLER %02d" % index
        self.random = random.Random(soak.seed * 100 + index)
        self.seq = 0
        self.own = []  # titles of this caller's active stories
        self.error = None

    def marker(self):
        self.seq += 1
        return "soak-%02d-%05d" % (self.index, self.seq)

    # One call ---------------------------------------------------------------------------

    def run(self):
        try:
            while time.monotonic() < self.soak.deadline:
                self.call()
        except BaseException as e:  # noqa: B902 - reported by the main thread
            self.error = "%s: %s" % (self.name, e)
            self.soak.stop_early()

    def call(self):
        ledger = self.soak.ledger
        try:
            caller = RemoteCaller(self.soak.port)
        except OSError:
            time.sleep(0.5)
            return
        # One call in six hangs up somewhere.
        drop_at = self.random.choice(
            ["name", "password", "menu", "typing", "command", "save", "read"]
            if self.random.random() < 1 / 6 else [None])
        try:
            first = wait_any(caller, ["What is your name?", BUSY])
            if first == BUSY:
                ledger.count("busy")
                time.sleep(self.random.uniform(0.2, 1.0))
                return
            self.maybe_drop(drop_at, "name")
            caller.send(self.name.lower() + "\r")
            caller.wait_for("Password?", WAIT)
            self.maybe_drop(drop_at, "password")
            caller.send(PASSWORD.lower() + "\r")
            caller.wait_for(MENU_PROMPT, WAIT)
            rounds = 10 ** 6 if self.index < STAYING else self.random.randint(3, 30)
            for _ in range(rounds):
                if time.monotonic() >= self.soak.deadline:
                    break
                self.maybe_drop(drop_at, "menu")
                self.round(caller, drop_at)
                ledger.count("rounds")
            caller.send("q\r")
            caller.wait_for(BACK, WAIT)
            caller.send("g")
            caller.wait_closed(WAIT)
        except Dropped:
            ledger.count("drops")
            if self.random.random() < 0.5:
                # A reset rather than a close, as a line that dies does.
                caller.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
        finally:
            caller.close()

    def refused(self, caller):
        """Counts the door's "Sorry, ..." line just before the mark."""
        sorry = caller.text.rfind("Sorry, ", 0, caller.mark)
        why = caller.text[sorry:caller.text.find("\r", sorry)] if sorry >= 0 else "no reason"
        with self.soak.ledger.lock:
            refusals = self.soak.ledger.refusals
            refusals[why] = refusals.get(why, 0) + 1

    def maybe_drop(self, drop_at, here):
        if drop_at == here and self.random.random() < 0.5:
            raise Dropped()

    # One round at the menu --------------------------------------------------------------

    def round(self, caller, drop_at):
        active = self.soak.active_stories()
        choice = self.random.random()
        if len(self.own) >= OWN_STORIES or (self.own and choice < 0.05):
            self.delete(caller, self.own[0])
        elif not self.own or (choice < 0.15 and len(active) < MOST_ACTIVE):
            self.begin(caller, drop_at)
        elif choice < 0.75 and active:
            self.add(caller, self.random.choice(list(active.items())), drop_at)
        elif active:
            self.read(caller, self.random.choice(list(active.values())), drop_at)

    def enter(self, caller, marker, drop_at):
        """Types an addition in the line editor, from the full-screen question on; True once
        saved, False when refused, None when the caller hung up right after S."""
        ledger = self.soak.ledger
        caller.send("n\r")
        caller.wait_for(" 1:", WAIT)
        lines = [marker] + ["the shuttle runs %d" % n for n in range(self.random.randint(0, 3))]
        if drop_at == "typing" and self.random.random() < 0.5:
            caller.send(marker[:self.random.randint(1, len(marker))])
            with ledger.lock:
                ledger.unsaved.add(marker)
            raise Dropped()
        caller.send("".join(line + "\r" for line in lines) + "\r")
        caller.wait_for(COMMAND_PROMPT, WAIT)
        if drop_at == "command" and self.random.random() < 0.5:
            with ledger.lock:
                ledger.unsaved.add(marker)
            raise Dropped()
        caller.send("s\r")
        if drop_at == "save" and self.random.random() < 0.5:
            return None
        answer = wait_any(caller, [MENU_PROMPT, CONTINUE])
        if answer == MENU_PROMPT:
            return True
        # Refused (the story deleted, the list busy or full): the text is given up.
        self.refused(caller)
        caller.send("\r")
        caller.wait_for(COMMAND_PROMPT, WAIT)
        caller.send("a\r")
        caller.wait_for(ABORT, WAIT)
        caller.send("y\r")
        caller.wait_for(MENU_PROMPT, WAIT)
        return False

    def begin(self, caller, drop_at):
        ledger = self.soak.ledger
        marker = self.marker()
        title = "Tale " + marker
        caller.send("b\r")
        if wait_any(caller, [TITLE_PROMPT, CONTINUE]) == CONTINUE:
            self.refused(caller)
            caller.send("\r")
            caller.wait_for(MENU_PROMPT, WAIT)
            return
        caller.send(title + "\r")
        if wait_any(caller, [FULL_SCREEN, CONTINUE]) == CONTINUE:
            self.refused(caller)  # the list is full or busy
            caller.send("\r")
            caller.wait_for(MENU_PROMPT, WAIT)
            return
        saved = self.enter(caller, marker, drop_at)
        ledger.note_addition(marker, title, saved, begins_story=True)
        if saved:
            self.own.append(title)
        if saved is None:
            raise Dropped()

    def add(self, caller, story, drop_at):
        ledger = self.soak.ledger
        title, number = story
        marker = self.marker()
        caller.send("a\r")
        if wait_any(caller, [ADD_TO, MENU_PROMPT]) == MENU_PROMPT:
            return  # no active story just now
        caller.send("%d\r" % number)
        # Deleted meanwhile: the door asks again, or goes back to the menu when it was the
        # last story.
        answer = wait_any(caller, [FULL_SCREEN, ADD_TO, MENU_PROMPT])
        if answer != FULL_SCREEN:
            if answer == ADD_TO:
                caller.send("\r")
                caller.wait_for(MENU_PROMPT, WAIT)
            return
        saved = self.enter(caller, marker, drop_at)
        ledger.note_addition(marker, title, saved)
        if saved is None:
            raise Dropped()

    def read(self, caller, number, drop_at):
        caller.send("r\r")
        if wait_any(caller, [READ, MENU_PROMPT]) == MENU_PROMPT:
            return
        caller.send("%d\r" % number)
        answer = wait_any(caller, [CONTINUE, READ, MENU_PROMPT])
        if answer == MENU_PROMPT:
            return  # deleted meanwhile, and the last story
        if answer == READ:
            caller.send("\r")
        else:
            self.soak.ledger.count("reads")
            self.maybe_drop(drop_at, "read")
            caller.send("\r")
        caller.wait_for(MENU_PROMPT, WAIT)

    def delete(self, caller, title):
        number = self.soak.active_stories().get(title)
        if number is None:
            raise AssertionError("the story %r of this caller is gone" % title)
        caller.send("d\r")
        caller.wait_for(DELETE, WAIT)
        caller.send("%d\r" % number)
        answer = wait_any(caller, [MENU_PROMPT, CONTINUE])
        if answer == CONTINUE:
            caller.send("\r")
            caller.wait_for(MENU_PROMPT, WAIT)
            return
        if title not in self.soak.active_stories():
            self.own.remove(title)
            with self.soak.ledger.lock:
                self.soak.ledger.deleted.add(title)


def wait_any(caller, texts, timeout=WAIT):
    """Waits until one of texts arrives after the mark; the first to arrive, the mark past it."""
    deadline = time.monotonic() + timeout
    while True:
        found = [(at, t) for t in texts for at in [caller.text.find(t, caller.mark)] if at >= 0]
        if found:
            at, text = min(found)
            caller.mark = at + len(text)
            return text
        if caller.closed or time.monotonic() > deadline:
            raise AssertionError("none of %r came; the last text:\n%s"
                                 % (texts, caller.text[-600:]))
        caller.pump()


class NeverReader:
    """Logs on and then asks for stories again and again without reading a byte of them."""

    def __init__(self, soak):
        self.soak = soak
        self.error = None
        self.sent = 0

    def run(self):
        try:
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            sock.connect(("127.0.0.1", self.soak.port))
            # It reads only as far as the board's first question: it has a node.
            RemoteCaller(sock=sock).wait_for("What is your name?", WAIT)
            sock.settimeout(0.5)
            keys = b"never reader\r" + PASSWORD.encode() + b"\r"
            while time.monotonic() < self.soak.deadline:
                try:
                    self.sent += sock.send(keys)
                except socket.timeout:
                    pass
                except OSError:
                    break  # hung up on: its node is free, which is fine
                keys = b"l\rr\r1\r\r"
                time.sleep(0.2)
            sock.close()
        except BaseException as e:  # noqa: B902 - reported by the main thread
            self.error = "never reader: %s" % e


# /proc -----------------------------------------------------------------------------------

def descendants(pid):
    """Every process below pid, found by their parents in /proc."""
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                # pid (comm) state ppid ...: comm may hold blanks and parentheses
                parents[int(name)] = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
    found, below = [], [pid]
    while below:
        parent = below.pop()
        children = [p for p, pp in parents.items() if pp == parent]
        found.extend(children)
        below.extend(children)
    return found


def proc_status(pid):
    """(name, state letter, RSS in kB) of a process, or None once it is gone."""
    fields = {}
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
    except OSError:
        return None
    rss = int(fields.get("VmRSS", "0 kB").split()[0])
    return fields.get("Name", ""), fields.get("State", "?")[0], rss


def descriptor_count(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


class Sample:
    def __init__(self, at, serve_rss, serve_fds, doors, zombies):
        self.at = at
        self.serve_rss = serve_rss
        self.serve_fds = serve_fds
        self.doors = doors  # pid -> RSS in kB
        self.zombies = zombies  # pids

    def line(self):
        rss = sorted(self.doors.values())
        door_text = ("%2d doors, RSS min %6d median %6d max %6d kB" %
                     (len(rss), rss[0], statistics.median(rss), rss[-1])) if rss else "no door"
        return "%6.0f s  serve RSS %6d kB, %3d fds;  %s;  zombies %d" % (
            self.at, self.serve_rss, self.serve_fds, door_text, len(self.zombies))


# The soak --------------------------------------------------------------------------------

class Soak:

    def __init__(self, seconds, sample_every, seed, out):
        self.seconds = seconds
        self.sample_every = sample_every
        self.seed = seed
        self.out = out
        self.ledger = Ledger()
        self.samples = []
        self.failures = []
        self.deadline = None
        self.port = None
        self._stopped = threading.Event()

    def stop_early(self):
        self.deadline = time.monotonic()

    def fail(self, text):
        self.failures.append(text)
        self.out("FAIL: " + text)

    # The board --------------------------------------------------------------------------

    def make_board(self):
        tool = harness.board_tool()
        self.tool = os.path.abspath(tool)
        self.board = harness.Board()
        for name in os.listdir(self.board.dir):
            if re.fullmatch(r"story\d+", name):
                os.remove(os.path.join(self.board.dir, name))
        story_files.write_story_list(os.path.join(self.board.dir, "STORIES.DAT"), [])
        self.board.write_config(("BIOS", "STORIES.DAT", "50", str(STORY_LIMIT)))
        names = ["SOAK CALLER %02d" % n for n in range(CALLERS)] + ["NEVER READER"]
        for name in names:
            subprocess.run([self.tool, "user", "add", self.board.dir, name, "--password",
                            PASSWORD, "--page-length", "0", "--level", "110"], check=True,
                           stdout=subprocess.DEVNULL, timeout=60)

    def stories_path(self):
        return os.path.join(self.board.dir, "STORIES.DAT")

    def records(self):
        with open(self.stories_path(), "rb") as f:
            data = f.read()
        size = story_files.RECORD_SIZE
        return data, [data[i:i + size] for i in range(0, len(data) - size + 1, size)]

    def active_stories(self):
        """title -> story number of the active stories."""
        _, records = self.records()
        return {field(r, 36): n for n, r in enumerate(records, 1) if r[148]}

    def start_serve(self):
        self.log = tempfile.NamedTemporaryFile(prefix="soak-serve-", delete=False)
        env = harness.door_env()
        # Freed memory is reused soon, so that RSS shows what the programs keep.
        asan = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + \
            "quarantine_size_mb=1:thread_local_quarantine_size_kb=64"
        self.serve = subprocess.Popen(
            [self.tool, "serve", self.board.dir, "--port", "0", "--nodes", str(NODES)],
            stdout=self.log, stderr=subprocess.STDOUT, env=env)
        deadline = time.monotonic() + 60
        while True:
            found = re.search(r"port (\d+)", self.serve_log())
            if found:
                self.port = int(found.group(1))
                return
            if self.serve.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("serve did not start: " + self.serve_log())
            time.sleep(0.05)

    def serve_log(self):
        with open(self.log.name, encoding="latin-1") as f:
            return f.read()

    # Sampling ---------------------------------------------------------------------------

    def sample(self, started):
        pid = self.serve.pid
        serve = proc_status(pid)
        doors, zombies = {}, []
        for child in descendants(pid):
            status = proc_status(child)
            if status is None:
                continue
            if status[1] == "Z":
                zombies.append(child)
            else:
                doors[child] = status[2]
        sample = Sample(time.monotonic() - started, serve[2] if serve else 0,
                        descriptor_count(pid) if serve else 0, doors, zombies)
        self.samples.append(sample)
        self.out(sample.line())

    def sampler(self, started):
        while not self._stopped.wait(self.sample_every):
            self.sample(started)

    # The run ----------------------------------------------------------------------------

    def run(self):
        if not harness.board_tool():
            raise RuntimeError("YARNLOOM_BOARD_BIN is not set to the built board stand-in")
        self.make_board()
        try:
            self.start_serve()
            self.out("soak: %d nodes, %d callers and one who never reads, %d s, seed %d, "
                     "sampled every %d s" % (NODES, CALLERS, self.seconds, self.seed,
                                             self.sample_every))
            started = time.monotonic()
            self.sample(started)
            self.idle_fds = self.samples[0].serve_fds
            self.deadline = started + self.seconds
            never = NeverReader(self)
            callers = [SoakCaller(self, i) for i in range(CALLERS)]
            threads = [threading.Thread(target=c.run) for c in [never] + callers]
            sampler = threading.Thread(target=self.sampler, args=(started,))
            sampler.start()
            for t in threads:
                t.start()
            for t in threads:
                t.join(timeout=self.seconds + 10 * WAIT)
            for c in [never] + callers:
                if c.error:
                    self.fail(c.error)
            if any(t.is_alive() for t in threads):
                self.fail("a caller never finished")
            self.wait_for_doors_to_end()
            self._stopped.set()
            sampler.join()
            self.sample(started)
            self.out("the never-reader sent %d bytes" % never.sent)
            self.out("calls: %s" % ", ".join("%s %d" % kv for kv in
                                             sorted(self.ledger.counts.items())))
            for why, times in sorted(self.ledger.refusals.items()):
                self.out("refused %d times: %s" % (times, why))
            self.check_flat()
            self.check_locks()
            self.stop_serve()
            self.check_stories()
        finally:
            self._stopped.set()
            if self.serve.poll() is None:
                self.serve.kill()
                self.serve.wait()
            self.out_log_tail_if_failed()
            os.unlink(self.log.name)
            self.board.close()
        return self.failures

    def out_log_tail_if_failed(self):
        if self.failures:
            self.out("serve's log, its end:\n" + self.serve_log()[-3000:])

    def wait_for_doors_to_end(self):
        """Until serve has no door and has closed their descriptors (it closes a node's
        after reaping its door)."""
        deadline = time.monotonic() + 2 * WAIT
        while descendants(self.serve.pid) or descriptor_count(self.serve.pid) > self.idle_fds:
            if time.monotonic() > deadline:
                left = {p: proc_status(p) for p in descendants(self.serve.pid)}
                if left:
                    self.fail("doors still there after every caller left: %r" % left)
                return
            time.sleep(0.2)

    # The checks -------------------------------------------------------------------------

    def check_flat(self):
        samples = self.samples
        warm = next((s for s in samples if s.at >= self.sample_every), samples[0])
        last = samples[-1]
        peak = max(s.serve_rss for s in samples if s.at >= warm.at)
        self.out("serve RSS after the warm-up %d kB, highest since %d kB, at the end %d kB "
                 "(allowed: %d kB more)" % (warm.serve_rss, peak, last.serve_rss,
                                            SERVE_GROWTH_KB))
        if peak - warm.serve_rss > SERVE_GROWTH_KB:
            self.fail("serve's RSS grew by %d kB" % (peak - warm.serve_rss))
        self.out("serve's descriptors idle at the start %d, at the end %d, highest %d"
                 % (self.idle_fds, last.serve_fds, max(s.serve_fds for s in samples)))
        if last.serve_fds != self.idle_fds:
            self.fail("serve holds %d descriptors idle, %d at the start"
                      % (last.serve_fds, self.idle_fds))
        # Each door seen in three samples or more, from its second to its last.
        lives = {}
        for s in samples:
            for pid, rss in s.doors.items():
                lives.setdefault(pid, []).append(rss)
        long_lived = {pid: r for pid, r in lives.items() if len(r) >= 3}
        growths = sorted(r[-1] - r[1] for r in long_lived.values())
        self.out("doors seen: %d, in three samples or more: %d, their growth after the "
                 "warm-up at most %s kB (allowed: %d kB)"
                 % (len(lives), len(long_lived), growths[-1] if growths else "-",
                    DOOR_GROWTH_KB))
        for pid, rss in long_lived.items():
            if max(rss[1:]) - rss[1] > DOOR_GROWTH_KB:
                self.fail("door %d's RSS grew from %d to %d kB" % (pid, rss[1], max(rss[1:])))
        # A zombie seen twice running was never reaped.
        for before, after in zip(samples, samples[1:]):
            stuck = set(before.zombies) & set(after.zombies)
            if stuck:
                self.fail("zombies left unreaped: %s" % sorted(stuck))
        if last.zombies or last.doors:
            self.fail("at the end: zombies %s, doors %s" % (last.zombies, list(last.doors)))

    def check_locks(self):
        with open(self.stories_path(), "r+b") as f:
            try:
                fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                fcntl.lockf(f, fcntl.LOCK_UN)
            except OSError:
                self.fail("a record of the story list is still locked")
        left = [n for n in os.listdir(self.board.dir)
                if n.upper().endswith((".RBK", ".TMP"))]
        if left:
            self.fail("scratch files left: %s" % left)

    def stop_serve(self):
        self.serve.send_signal(signal.SIGTERM)
        try:
            code = self.serve.wait(timeout=2 * WAIT)
        except subprocess.TimeoutExpired:
            self.fail("serve did not stop on SIGTERM")
            return
        if code != 0:
            self.fail("serve ended with %d" % code)
        if os.path.exists(os.path.join(self.board.dir, "SERVE.SCK")):
            self.fail("serve left its socket")

    def check_stories(self):
        ledger = self.ledger
        data, records = self.records()
        if len(data) % story_files.RECORD_SIZE:
            self.fail("STORIES.DAT ends in a part of a record (%d bytes)" % len(data))
        texts = {}
        active = {}
        for n, record in enumerate(records, 1):
            problem = record_problem(record)
            if problem:
                self.fail("record %d: %s" % (n, problem))
                continue
            if record[148]:
                title = field(record, 36)
                if title in active:
                    self.fail("two active records titled %r" % title)
                active[title] = field(record, 0)
        expected = ledger.begun - ledger.deleted
        missing = expected - set(active)
        unknown = set(active) - expected - ledger.maybe_begun
        if missing or unknown:
            self.fail("active stories: %d missing %s, %d unexpected %s"
                      % (len(missing), sorted(missing), len(unknown), sorted(unknown)))
        self.out("stories: %d begun, %d deleted, %d active (%d begun by callers who hung up "
                 "at S)" % (len(ledger.begun), len(ledger.deleted), len(active),
                            len(ledger.maybe_begun & set(active))))
        for title, file_name in active.items():
            try:
                texts[title] = harness.read(os.path.join(self.board.dir, file_name))
            except OSError as e:
                self.fail("%r: its text file %s: %s" % (title, file_name, e))
                texts[title] = b""
        everything = b"".join(texts.values())

        def times(marker, text):
            return text.count(marker.encode() + b"\r\n")

        checked = 0
        for marker, title in ledger.saved.items():
            if title in ledger.deleted:
                # Its story's text is kept as .OLD, which a later deletion of a story of the
                # same file name replaces; it may also have gone to a story begun in its slot.
                if times(marker, everything) > 1:
                    self.fail("%s is in the stories %d times" % (marker,
                                                                 times(marker, everything)))
                continue
            checked += 1
            if times(marker, texts.get(title, b"")) != 1 or times(marker, everything) != 1:
                self.fail("%s: in %r %d times, in all stories %d times" % (
                    marker, title, times(marker, texts.get(title, b"")),
                    times(marker, everything)))
        for marker in ledger.unsaved:
            if times(marker, everything):
                self.fail("%s was never saved, yet is in a story" % marker)
        for marker in ledger.maybe:
            if times(marker, everything) > 1:
                self.fail("%s (hung up at S) is in the stories %d times"
                          % (marker, times(marker, everything)))
        # Each addition is one separator: as many as the additions that landed there.
        for title, text in texts.items():
            landed = sum(1 for m in list(ledger.saved) + list(ledger.maybe) if times(m, text))
            if text.count(SEPARATOR) != landed:
                self.fail("%r holds %d additions, %d known" % (title, text.count(SEPARATOR),
                                                                landed))
        self.out("additions: %d saved to stories still active, each found exactly once; "
                 "%d never saved, found in none; %d hung up at S, %d of them saved"
                 % (checked, len(ledger.unsaved), len(ledger.maybe),
                    sum(1 for m in ledger.maybe if times(m, everything))))


def field(record, offset):
    return record[offset + 1:offset + 1 + record[offset]].decode("cp437")


# (offset, characters) of each text field
_FIELDS = [(0, 35), (36, 50), (87, 25), (113, 8), (122, 25), (149, 8)]


def record_problem(record):
    """Why a record is not whole, or "" when it is."""
    if record[148] not in (0, 1):
        return "active byte %d" % record[148]
    if not record[148] and not any(record):
        return ""
    for offset, width in _FIELDS:
        if record[offset] > width:
            return "field at %d has length %d" % (offset, record[offset])
    if record[148]:
        if not re.fullmatch(r"Tale soak-\d\d-\d{5}", field(record, 36)):
            return "title %r" % field(record, 36)
        if not re.fullmatch(r"story\d+", field(record, 0)):
            return "text file %r" % field(record, 0)
    return ""


def run_soak(seconds, sample_every, seed=None, out=print):
    """Runs the soak; the failures found, each as a line (none when it passed)."""
    seed = seed if seed is not None else int(time.time()) % 100000
    return Soak(seconds, sample_every, seed, out).run()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--long", action="store_true", help="ten minutes, sampled every 10 s")
    parser.add_argument("--seconds", type=int, help="this long instead")
    parser.add_argument("--seed", type=int, help="the callers' random choices")
    args = parser.parse_args()
    seconds = args.seconds or (600 if args.long else 30)
    failures = run_soak(seconds, 10 if seconds >= 120 else 5, args.seed,
                        out=lambda line: print(line, flush=True))
    print("soak passed" if not failures else "soak FAILED: %d problems" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
