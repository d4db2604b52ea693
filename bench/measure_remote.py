#!/usr/bin/python3
"""A remote caller on a socket line: a long story read, key echo and start to the menu.

    bench/measure_remote.py [DOOR_BINARY] [--runs N] [--keys N]

Makes a fresh board (with the board tool beside the door), writes PCBOARD.SYS for its sysop
as a caller at 38400 with `yarnloom-board call --no-run`, and starts the door itself, as serve
does: headless, in the board's directory, its line COM1 one end of a Unix socketpair
(LTL_COM1=fd:3, interrupt driver). The test holds the other end, as the caller. Side by side:

  - a 1 MB story read non-stop: from "ns" typed at the More prompt until the pause at its end
    has arrived, against `cat` of the same story text file into the same kind of socket, from
    its start until the last byte (goal: within 2x, medians of N runs);
  - key to echo: single characters typed one at a time in the middle of line 8 of a full
    visual editor window, each timed from its send until it is back, against `cat` as an echo
    server on the same kind of socket, both paced alike (a Backspace and 20 ms of quiet after
    each key; goal: within 1.1x, medians);
  - start to the first menu: from spawning the door until its menu prompt has arrived on the
    line, against bench/trivial_door (linked with the door's shared libraries), which writes
    the prompt at once (goal: within 1.2x, medians of N runs).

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
GOALS = {"read": 2.0, "echo": 1.1, "start": 1.2}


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


class PtyCaller:
    """The caller's end of a pty line, read and written as the caller's socket is: the
    master. Its slave stays open here until the call closes, so that the master reads no EIO
    before the door has opened the slave itself."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.slave_path = os.ttyname(self.slave)

    def fileno(self):
        return self.master

    def recv_into(self, view):
        try:
            return os.readv(self.master, [view])
        except OSError as error:
            if error.errno == errno.EIO:  # every slave has closed
                return 0
            raise

    def sendall(self, data):
        view = memoryview(data)
        while view:
            view = view[os.write(self.master, view):]

    def close(self):
        # The master first: the door's end hangs up.
        for fd in (self.master, self.slave):
            if fd >= 0:
                os.close(fd)
        self.master = self.slave = -1


def line_pair(line):
    """A fresh line of the kind ("socket" or "pty"): the caller's end, read with recv_into,
    and the far end for a writer as a file object (a raw pty slave, as a door sets its own)."""
    if line == "socket":
        return socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    caller = PtyCaller()
    tty.setraw(caller.slave)
    far_end = open(caller.slave, "wb", buffering=0)
    caller.slave = -1  # the far end's now
    return caller, far_end


class DoorCall:
    """One call: PCBOARD.SYS written by the board tool, then the door started directly, its
    COM1 a socket (fd:N) or the slave of a pty (its device path)."""

    def __init__(self, board, door_path, line="socket"):
        subprocess.run([harness.board_tool(), "call", board.dir, "SYSOP", "--no-run"],
                       check=True, stdout=subprocess.DEVNULL)
        if line == "socket":
            self.caller, far_end = line_pair(line)
            setting, passed = "fd:%d" % far_end.fileno(), [far_end.fileno()]
        else:
            self.caller, far_end = PtyCaller(), None
            setting, passed = self.caller.slave_path, []
        env = dict(os.environ, LTL_COM1=setting, LTL_HEADLESS="1")
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [door_path, harness.Board.CONFIG_NAME, board.dir], cwd=board.dir, env=env,
            pass_fds=passed, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        if far_end is not None:
            far_end.close()

    def close(self):
        self.caller.close()  # the carrier goes; the door ends by itself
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
    call.process.wait(timeout=20)
    sock.close()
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


def door_echo(board, door_path, keys):
    call = DoorCall(board, door_path)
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
    times = paced_echo(sock, keys)
    call.close()  # the claimed story file goes with the dropped call
    return times


def paced_echo(sock, keys):
    """Each key timed to its echo, then a Backspace and 20 ms of quiet: the door and the echo
    server are paced alike."""
    times = []
    for n in range(keys):
        times.append(echo_time(sock, KEYS[n % len(KEYS)].encode()))
        sock.sendall(b"\x08")  # Backspace keeps the line from growing past the window
        settle(sock, quiet=0.02)
    return times


def cat_echo(keys):
    caller, line = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    cat = subprocess.Popen(["cat"], stdin=line, stdout=line)
    line.close()
    times = paced_echo(caller, keys)
    caller.close()
    cat.wait()
    return times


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

        read_runs = [read_story(board, door_path) for _ in range(args.runs)]
        cat_runs = [cat_story(story_path) for _ in range(args.runs)]
        door_keys = door_echo(board, door_path, args.keys)
        cat_keys = cat_echo(args.keys)
        door_starts = [time_to_menu(door_path, board) for _ in range(args.runs)]
        trivial_starts = [time_to_menu(trivial_path, board) for _ in range(args.runs)]

    figures = {
        "read": (statistics.median(t for t, _ in read_runs),
                 statistics.median(t for t, _ in cat_runs)),
        "echo": (statistics.median(door_keys), statistics.median(cat_keys)),
        "start": (statistics.median(door_starts), statistics.median(trivial_starts)),
    }
    story_bytes = os.path.getsize(story_path) if os.path.exists(story_path) else 0
    print("1 MB story non-stop, door:  %8.2f ms  (%d bytes on the line, median of %d)"
          % (figures["read"][0] * 1000, read_runs[0][1], args.runs))
    print("1 MB story, cat:            %8.2f ms  (%d bytes)" % (figures["read"][1] * 1000,
                                                                  cat_runs[0][1] or story_bytes))
    print("key to echo, door:          %8.3f ms  (visual editor, median of %d keys)"
          % (figures["echo"][0] * 1000, args.keys))
    print("key to echo, cat:           %8.3f ms" % (figures["echo"][1] * 1000))
    print("start to the menu, door:    %8.2f ms  (median of %d)"
          % (figures["start"][0] * 1000, args.runs))
    print("start, trivial_door:        %8.2f ms" % (figures["start"][1] * 1000))
    missed = False
    for name, label in (("read", "story read"), ("echo", "key echo"), ("start", "start")):
        ratio = figures[name][0] / figures[name][1]
        missed |= ratio > GOALS[name]
        print("%-12s door / baseline %6.2f  (goal at most %.1f)" % (label, ratio, GOALS[name]))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
