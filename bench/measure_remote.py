#!/usr/bin/python3
"""A remote caller on a socket line: a long story read, key echo and start to the menu.

    bench/measure_remote.py [DOOR_BINARY] [--runs N] [--keys N]

Makes a fresh board (with the board tool beside the door), writes PCBOARD.SYS for its sysop
as a caller at 38400 with `yarnloom-board call --no-run`, and starts the door itself in the
board's directory, headless unless said otherwise (serve gives each door a console pty: the
"sysop's screen" echo below is that case), its line COM1 one end of a Unix socketpair
(LTL_COM1=fd:3, interrupt driver). The test holds the other end, as the caller. Side by side:

  - a 1 MB story read non-stop: from "ns" typed at the More prompt until the pause at its end
    has arrived, against `cat` of the same story text file into the same kind of socket, from
    its start until the last byte (goal: within 2x, medians of N runs);
  - key to echo: single characters typed one at a time in the middle of line 8 of a full
    visual editor window, each timed from its send until it is back, against `cat` as an echo
    server on the same kind of line, both paced alike (a Backspace and 20 ms of quiet after
    each key) and taken in turns, key by key, so that both see the machine as it is at that
    moment (goal: within 1.1x, medians); once with the door's COM1 on a socket and once on a
    pty (the door opens the pty's slave by its path, the test holds the master; cat echoes in
    a raw pty of its own), and once more on a pty with the sysop's screen drawn on a second
    pty, as under PCBoard or serve (that screen is read only in the quiet after each key);
  - start to the first menu: from spawning the door until its menu prompt has arrived on the
    line, against bench/trivial_door (linked with the door's shared libraries), which writes
    the prompt at once (goal: within 1.2x, medians of N runs).

The reads and the starts are taken run by run in turns with their baselines, as the keys are.

Prints the figures; exit code 1 when a goal is missed. Not a timed test. The calls and the
timed readers here also take a pty line (line="pty": the door opens the pty's slave as its
COM1 device, and a writer gets a raw slave), for bench/run_all.py.
"""

import argparse
import errno
import os
import select
import socket
import statistics
import subprocess
import sys
import termios
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
import story_files  # noqa: E402

MENU_PROMPT = b"What would you like to do?"
MORE = b"(NS)non-stop?"
PAUSE = b"Press (Enter) to continue:"
LINE = "Line %05d of the long story, sent to a caller non-stop."
STORY_LINES = 17000  # about 1 MB, under the 30000 lines non-stop lasts
EDITOR_LINE = "The night shift wove another row of the long tale, thread over thread ."
KEYS = "abcdefghijklmnopqrstuvwxyz"
GOALS = {"read": 2.0, "echo": 1.1, "pty echo": 1.1, "screen echo": 1.1, "start": 1.2}
QUIET = 0.02  # seconds of quiet after each key and its Backspace


def read_until(sock, wanted, timeout=30.0):
    """Reads until wanted is in what arrived; how many bytes arrived. Each piece goes into
    one growing buffer and only its tail is searched, so a fast sender is not hidden behind
    the reader's own copying."""
    deadline = time.monotonic() + timeout
    received = bytearray()
    view = bytearray(1 << 16)
    while True:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([sock], [], [], left)[0]:
            raise RuntimeError("%r never came; the last bytes: %r"
                               % (wanted, bytes(received[-200:])))
        got = sock.recv_into(view)
        if not got:
            raise RuntimeError("the line closed before %r came" % wanted)
        start = max(0, len(received) - len(wanted))
        received += memoryview(view)[:got]
        if received.find(wanted, start) >= 0:
            return len(received)


def settle(sock, quiet=0.2):
    while select.select([sock], [], [], quiet)[0]:
        if not sock.recv(1 << 16):
            return


def echo_time(sock, key):
    started = time.monotonic()
    sock.sendall(key)
    read_until(sock, key, timeout=5.0)
    return time.monotonic() - started


class PtyEnd:
    """The master of a pty, read and written with the calls the readers here make on a
    socket: what arrives is read into the reader's buffer, as recv_into does."""

    def __init__(self, fd):
        self.fd = fd

    def fileno(self):
        return self.fd

    def sendall(self, data):
        view = memoryview(data)
        while view:
            view = view[os.write(self.fd, view):]

    def recv_into(self, buffer):
        try:
            return os.readv(self.fd, [buffer])
        except OSError as e:
            if e.errno == errno.EIO:  # the slave's side closed
                return 0
            raise

    def recv(self, size):
        view = bytearray(size)
        return bytes(view[:self.recv_into(view)])

    def close(self):
        os.close(self.fd)



def line_pair(line):
    """A fresh line of the kind ("socket" or "pty"): the caller's end, read with recv_into,
    and the far end for a writer as a file object (a raw pty slave, as a door sets its own)."""
    if line == "socket":
        return socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    master, slave = os.openpty()
    tty.setraw(slave)
    return PtyEnd(master), open(slave, "wb", buffering=0)

class DoorCall:
    """One call: PCBOARD.SYS written by the board tool, then the door started directly, its
    COM1 on a socket pair (line="socket") or on a pty's slave, opened by its path ("pty");
    headless, or with the sysop's screen on a pty of its own (screen=True)."""

    def __init__(self, board, door_path, line="socket", screen=False):
        subprocess.run([harness.board_tool(), "call", board.dir, "SYSOP", "--no-run"],
                       check=True, stdout=subprocess.DEVNULL)
        self.slave = None
        self.screen = None
        passed = []
        if line == "pty":
            master, self.slave = os.openpty()
            self.caller = PtyEnd(master)
            setting = os.ttyname(self.slave)
        else:
            self.caller, door_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
            passed = [door_end.fileno()]
            setting = "fd:%d" % door_end.fileno()
        env = dict(os.environ, LTL_COM1=setting, LTL_HEADLESS="1")
        console = subprocess.DEVNULL
        if screen:
            # The sysop's screen on a pty of 80x25, as serve gives each door.
            screen_master, console = os.openpty()
            termios.tcsetwinsize(console, (harness.ROWS, harness.COLS))
            os.set_blocking(screen_master, False)
            self.screen = PtyEnd(screen_master)
            env = dict(os.environ, LTL_COM1=setting, TERM="xterm-256color")
            env.pop("LTL_HEADLESS", None)
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [door_path, harness.Board.CONFIG_NAME, board.dir], cwd=board.dir, env=env,
            pass_fds=passed, stdin=console, stdout=console, start_new_session=screen)
        if screen:
            os.close(console)
        if line != "pty":
            door_end.close()

    def drain_screen(self):
        """Reads what the sysop's screen has been sent, without waiting."""
        if self.screen is None:
            return
        view = bytearray(1 << 16)
        try:
            while self.screen.recv_into(view) > 0:
                pass
        except BlockingIOError:
            pass

    def close(self):
        self.caller.close()  # the carrier goes; the door ends by itself
        if self.slave is not None:
            os.close(self.slave)
        if self.screen is not None:
            # The closing draws on it; a full pty would hold the door up.
            deadline = time.monotonic() + 20
            while self.process.poll() is None and time.monotonic() < deadline:
                self.drain_screen()
                time.sleep(0.01)
            self.screen.close()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def time_to_menu(program, board):
    call = DoorCall(board, program)
    read_until(call.caller, MENU_PROMPT)
    elapsed = time.monotonic() - call.started
    call.close()
    return elapsed


def read_story(board, door_path, timeout=120, line="socket"):
    call = DoorCall(board, door_path, line)
    sock = call.caller
    read_until(sock, MENU_PROMPT)
    sock.sendall(b"r\r")
    read_until(sock, b"(Enter)=none?")
    sock.sendall(b"1\r")
    read_until(sock, MORE)
    started = time.monotonic()
    sock.sendall(b"ns\r")
    received = read_until(sock, PAUSE, timeout=timeout)
    elapsed = time.monotonic() - started
    sock.sendall(b"\r")
    read_until(sock, MENU_PROMPT)
    sock.sendall(b"q\r")
    call.close()
    return elapsed, received


def read_from_writer(start, line="socket"):
    """Times reading all that a writer sends on a line of the kind (see line_pair);
    start(far_end) runs the writer on its end. The seconds and the bytes read, read without
    a copy."""
    caller, far_end = line_pair(line)
    started = time.monotonic()
    writer = start(far_end)
    far_end.close()
    size = 0
    view = bytearray(1 << 16)
    while True:
        got = caller.recv_into(view)
        if not got:
            break
        size += got
    elapsed = time.monotonic() - started
    writer.wait()
    caller.close()
    return elapsed, size


def cat_story(path, line="socket"):
    return read_from_writer(lambda far_end: subprocess.Popen(["cat", path], stdout=far_end),
                            line)


def open_editor(call):
    """The door's visual editor on a story of 16 full lines, the cursor in line 8's middle."""
    sock = call.caller
    read_until(sock, MENU_PROMPT)
    sock.sendall(b"b\r")
    read_until(sock, b"Title, (Enter)=abort?")
    sock.sendall(b"Bench\r")
    read_until(sock, b"Use Full Screen Editor")
    sock.sendall(b"n\r")
    read_until(sock, b"1: ")  # the number has its own colour
    for n in range(16):
        sock.sendall(EDITOR_LINE.encode() + b"\r")
        read_until(sock, b"%d: " % (n + 2))
    sock.sendall(b"\r")
    read_until(sock, b"Message Entry Command?")
    sock.sendall(b"v\r")
    read_until(sock, b"(Escape)=Exit")
    sock.sendall(b"\x1b[A" * 8 + b"\x1b[H" + b"\x1b[C" * 35)
    settle(sock)


def paced_echo(ends, keys, between=lambda: None):
    """Each key timed to its echo on each end in turn, each followed by a Backspace and
    QUIET seconds of quiet, so that every side is paced alike. Taking the sides in turns,
    the first one swapped every key, gives each the same share of the machine's load, which
    changes by the second on a shared machine. between() runs in the quiet after each key,
    untimed. The times of each end, in the order of ends."""
    times = [[] for _ in ends]
    for n in range(keys):
        key = KEYS[n % len(KEYS)].encode()
        order = range(len(ends)) if n % 2 == 0 else reversed(range(len(ends)))
        for i in order:
            times[i].append(echo_time(ends[i], key))
            ends[i].sendall(b"\x08")  # Backspace keeps the line from growing past the window
            settle(ends[i], quiet=QUIET)
            between()
    return times


class CatEcho:
    """cat echoing on a line of the given kind: a socket pair, or a raw pty of its own."""

    def __init__(self, line="socket"):
        if line == "pty":
            master, slave = os.openpty()
            tty.setraw(slave)
            self.caller = PtyEnd(master)
            # The master's close ends it with an I/O error, which is no news.
            self.process = subprocess.Popen(["cat"], stdin=slave, stdout=slave,
                                            stderr=subprocess.DEVNULL)
            os.close(slave)
        else:
            self.caller, far_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
            self.process = subprocess.Popen(["cat"], stdin=far_end, stdout=far_end)
            far_end.close()

    def close(self):
        self.caller.close()
        self.process.wait()


def echo_side_by_side(board, door_path, keys, line="socket", screen=False):
    """The door's key echo in the visual editor and cat's, on the same kind of line, key by
    key in turns: the door's times and cat's."""
    call = DoorCall(board, door_path, line, screen)
    open_editor(call)
    cat = CatEcho(line)
    door_times, cat_times = paced_echo([call.caller, cat.caller], keys, call.drain_screen)
    cat.close()
    call.close()  # the claimed story file goes with the dropped call
    return door_times, cat_times


def make_board():
    """A fresh board, interrupt driver, with the long story as number 1."""
    board = harness.Board()
    board.write_config(("INTERRUPT", "STORIES.DAT", "50", "20"))
    story_files.write_story_list(os.path.join(board.dir, "STORIES.DAT"), [
        story_files.story_record(title="Long", display_file_name="LONG.TXT", author="Sysop",
                                 last_update="01-02-91", start_date="01-02-91")])
    story_files.write_story_text(board.dir, "LONG.TXT",
                                 [LINE % n for n in range(1, STORY_LINES + 1)])
    return board


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    parser.add_argument("door", nargs="?",
                        default=os.path.join(here, "..", "build", "release", "yarnloom"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keys", type=int, default=200)
    args = parser.parse_args()
    door_path = os.path.abspath(args.door)
    trivial_path = os.path.join(os.path.dirname(door_path), "trivial_door")
    os.environ["YARNLOOM_BIN"] = door_path
    os.environ.setdefault("YARNLOOM_BOARD_BIN",
                          os.path.join(os.path.dirname(door_path), "yarnloom-board"))

    with make_board() as board:
        story_path = os.path.join(board.dir, "LONG.TXT")

        # Each pair side by side, so that both see the machine's load alike.
        read_runs, cat_runs = [], []
        for _ in range(args.runs):
            read_runs.append(read_story(board, door_path))
            cat_runs.append(cat_story(story_path))
        door_keys, cat_keys = echo_side_by_side(board, door_path, args.keys)
        door_pty_keys, cat_pty_keys = echo_side_by_side(board, door_path, args.keys, "pty")
        door_screen_keys, cat_screen_keys = echo_side_by_side(board, door_path, args.keys,
                                                              "pty", screen=True)
        door_starts, trivial_starts = [], []
        for _ in range(args.runs):
            door_starts.append(time_to_menu(door_path, board))
            trivial_starts.append(time_to_menu(trivial_path, board))

    figures = {
        "read": (statistics.median(t for t, _ in read_runs),
                 statistics.median(t for t, _ in cat_runs)),
        "echo": (statistics.median(door_keys), statistics.median(cat_keys)),
        "pty echo": (statistics.median(door_pty_keys), statistics.median(cat_pty_keys)),
        "screen echo": (statistics.median(door_screen_keys),
                        statistics.median(cat_screen_keys)),
        "start": (statistics.median(door_starts), statistics.median(trivial_starts)),
    }
    story_bytes = os.path.getsize(story_path) if os.path.exists(story_path) else 0
    print("1 MB story non-stop, door:  %8.2f ms  (%d bytes on the line, median of %d)"
          % (figures["read"][0] * 1000, read_runs[0][1], args.runs))
    print("1 MB story, cat:            %8.2f ms  (%d bytes)" % (figures["read"][1] * 1000,
                                                                  cat_runs[0][1] or story_bytes))
    print("key to echo, door:          %8.3f ms  (visual editor, median of %d keys)"
          % (figures["echo"][0] * 1000, args.keys))
    print("key to echo, cat:           %8.3f ms  (in turns with the door's keys)"
          % (figures["echo"][1] * 1000))
    print("key to echo on a pty, door: %8.3f ms  (COM1 a pty, median of %d keys)"
          % (figures["pty echo"][0] * 1000, args.keys))
    print("key to echo on a pty, cat:  %8.3f ms" % (figures["pty echo"][1] * 1000))
    print("the same, sysop's screen:   %8.3f ms  (drawn on a pty of its own)"
          % (figures["screen echo"][0] * 1000))
    print("cat, in turns with it:      %8.3f ms" % (figures["screen echo"][1] * 1000))
    print("start to the menu, door:    %8.2f ms  (median of %d)"
          % (figures["start"][0] * 1000, args.runs))
    print("start, trivial_door:        %8.2f ms" % (figures["start"][1] * 1000))
    missed = False
    for name, label in (("read", "story read"), ("echo", "key echo"), ("pty echo", "pty echo"),
                        ("screen echo", "with screen"), ("start", "start")):
        ratio = figures[name][0] / figures[name][1]
        missed |= ratio > GOALS[name]
        print("%-12s door / baseline %6.2f  (goal at most %.1f)" % (label, ratio, GOALS[name]))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
