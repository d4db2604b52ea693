#!/usr/bin/python3
"""Reading a story: how long the door takes to show a 1 MB story non-stop, against cat.

    bench/measure_read.py [DOOR_BINARY] [--runs N] [--megabytes M]

Makes a fresh board (with the board tool beside the door), gives the LOCAL caller page length
0, writes one story whose text file is M megabytes of plain lines, and then, in one run and
side by side:

  - the door in LOCAL mode in an 80x25 pty: R, story 1; timed from the story number's Enter to
    "Press (Enter) to continue:" on the screen;
  - cat of the same file to a pty of the same size in raw mode (as the door sets its own);
    timed from starting cat to its end of output.

Each is run N times; the medians and their ratio are printed. The goal is a ratio of at most 3
(exit code 1 above it). Exit code 2: the door stopped before the story's last line reached the
screen, so its time says nothing.
"""

import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import termios
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
import story_files  # noqa: E402

GOAL_RATIO = 3.0
MENU_PROMPT = "What would you like to do?"
NUMBER_PROMPT = "Number of story to read"
PAUSE = b"Press (Enter) to continue:"
STORY_NAME = "BIG.TXT"
PAGE_LENGTH_OFFSET = 110


def story_text(megabytes):
    words = ("the loom hums as the night shift weaves another row of the long tale, "
             "thread over thread").split()
    size = int(megabytes * 1024 * 1024)
    lines, total, n = [], 0, 0
    while total < size:
        n += 1
        line = "%06d " % n + " ".join(words[(n + i) % len(words)] for i in range(11))
        line = line[:76].encode("cp437") + b"\r\n"
        lines.append(line)
        total += len(line)
    return b"".join(lines)[:size]


def set_page_length_zero(board):
    """The LOCAL caller is USERS record 1; page length 0 switches the More prompts off."""
    path = os.path.join(board.dir, "USERS")
    with open(path, "r+b") as f:
        f.seek(PAGE_LENGTH_OFFSET)
        f.write(b"\x00")


def drain_until(fd, needle, timeout, quiet=2.0):
    """Reads the pty as fast as it fills until needle has passed (or, should the terminal
    drawing split it, until nothing came for quiet seconds); the time the last bytes arrived
    and all bytes read."""
    chunks = []
    tail = b""
    arrived = time.monotonic()
    deadline = arrived + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if not ready:
            if chunks and time.monotonic() - arrived > quiet:
                return arrived, b"".join(chunks)
            continue
        try:
            data = os.read(fd, 1 << 16)
        except OSError:
            break
        if not data:
            break
        arrived = time.monotonic()
        chunks.append(data)
        tail = tail[-len(needle):] + data
        if needle in tail:
            return arrived, b"".join(chunks)
    raise RuntimeError("%r did not arrive within %.0f s" % (needle, timeout))


def last_line_number(text):
    """The number that begins the story's last line, as the screen shows it."""
    return text.rstrip(b"\r\n").split(b"\r\n")[-1][:7].decode("cp437")


def time_door(door_path, story_path, last_line):
    os.environ["YARNLOOM_BIN"] = door_path
    with harness.Board() as board:
        set_page_length_zero(board)
        story_files.write_stories(board.dir, {1: story_files.story_record(
            title="A long night", display_file_name=STORY_NAME, last_update="04-01-91")})
        shutil.copyfile(story_path, os.path.join(board.dir, STORY_NAME))
        with harness.run_local(board) as door:
            door.wait_for_text(MENU_PROMPT, timeout=30)
            door.send("r\r")
            door.wait_for_text(NUMBER_PROMPT, timeout=30)
            # While timed, the bytes are only collected: the harness's terminal emulation is
            # slower than either program. The screen is given them afterwards.
            started = time.monotonic()
            door.send("1\r")
            ended, drawn = drain_until(door.child.child_fd, PAUSE, timeout=600)
            # The pause's screen must end with the story's last line.
            door.output.extend(drawn)
            door.stream.feed(drawn)
            door.wait_for_text(PAUSE.decode(), timeout=30)
            complete = door.find_text(last_line) is not None
            door.send("\r")
            door.wait_for_text(MENU_PROMPT, timeout=30)
            door.send("q\r")
            door.wait_exit(timeout=30)
    return ended - started, len(drawn), complete


def time_cat(story_path):
    master, slave = os.openpty()
    termios.tcsetwinsize(slave, (harness.ROWS, harness.COLS))
    tty.setraw(slave)
    started = time.monotonic()
    cat = subprocess.Popen(["cat", story_path], stdout=slave, stdin=subprocess.DEVNULL)
    os.close(slave)
    total = 0
    while True:
        try:
            data = os.read(master, 1 << 16)
        except OSError:  # EIO: the other side has gone
            break
        if not data:
            break
        total += len(data)
    cat.wait()
    ended = time.monotonic()
    os.close(master)
    return ended - started, total


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    parser.add_argument("door", nargs="?",
                        default=os.path.join(here, "..", "build", "release", "yarnloom"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--megabytes", type=float, default=1.0)
    args = parser.parse_args()

    door_path = os.path.abspath(args.door)
    os.environ.setdefault("YARNLOOM_BOARD_BIN",
                          os.path.join(os.path.dirname(door_path), "yarnloom-board"))

    text = story_text(args.megabytes)
    with harness.Board() as scratch:
        story_path = os.path.join(scratch.dir, STORY_NAME)
        with open(story_path, "wb") as f:
            f.write(text)

        door_times, cat_times, drawn, catted, complete = [], [], 0, 0, True
        for _ in range(args.runs):
            seconds, drawn, shown_all = time_door(door_path, story_path, last_line_number(text))
            complete = complete and shown_all
            door_times.append(seconds)
            seconds, catted = time_cat(story_path)
            cat_times.append(seconds)

    door_s = statistics.median(door_times)
    cat_s = statistics.median(cat_times)
    ratio = door_s / cat_s
    mb = len(text) / 1e6
    print("story text:              %8.2f MB, %d lines" % (mb, text.count(b"\n")))
    print("door, non-stop read:     %8.1f ms  (%.1f MB/s; %d bytes drawn on the pty)"
          % (door_s * 1000, mb / door_s, drawn))
    print("cat to a raw pty:        %8.1f ms  (%.1f MB/s; %d bytes)"
          % (cat_s * 1000, mb / cat_s, catted))
    print("door / cat:              %8.2f    (goal at most %.1f; runs %d, medians)"
          % (ratio, GOAL_RATIO, args.runs))
    if not complete:
        print("INVALID: the door stopped before the story's last line reached the screen")
        return 2
    return 0 if ratio <= GOAL_RATIO else 1


if __name__ == "__main__":
    sys.exit(main())
