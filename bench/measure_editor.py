#!/usr/bin/python3
"""The visual editor: key to echo against cat, and the bytes one typed character costs.

    bench/measure_editor.py [DOOR_BINARY] [--keys N]

Makes a fresh board (with the board tool beside the door), begins a story in LOCAL mode in an
80x25 pty with 16 full lines typed in the line editor, opens the visual editor on them and
then, side by side:

  - key to echo: N single characters typed one at a time in the middle of line 8, each timed
    from its write to the pty until it is back in what the door draws, each followed by a
    Backspace and a pause; against cat in a raw pty of the same size echoing the same keys
    with the same Backspaces and pauses (a process woken after a pause answers later than
    one kept busy, so both get the same pace), the door and cat in turns, key by key, so that
    both see the machine's load alike (goal: within 1.2x, medians);
  - bytes to the caller for one character typed in the middle of the full window, read from
    the debug capture file (LTLDEBUG=ON), which receives every byte the caller is sent
    (goal: the changed row only, which is at most its 80 columns and a cursor position).
    The capture runs in a session of its own, so that its writes are not in the timings.

Prints the figures; exit code 1 when a goal is missed. Not a timed test.
"""

import argparse
import os
import statistics
import subprocess
import sys
import termios
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from measure_remote import PtyEnd, echo_time, paced_echo, settle  # noqa: E402

GOAL_RATIO = 1.2
MENU_PROMPT = "What would you like to do?"
COMMAND_PROMPT = "Message Entry Command?"
CAPTURE = "EDITOR.CAP"
LINE = "The night shift wove another row of the long tale, thread over thread ."


def open_editor(board, env):
    door = harness.run_local(board, env=env)
    door.wait_for_text(MENU_PROMPT, timeout=30)
    door.send("b\r")
    door.wait_for_text("Title, (Enter)=abort?")
    door.send("Bench\r")
    door.wait_for_text("Use Full Screen Editor")
    door.send("n\r")
    door.wait_for_text(" 1:")
    for n in range(16):
        door.send(LINE + "\r")
        door.wait_for_text("%2d:" % (n + 2))
    door.send("\r")
    door.wait_for_text(COMMAND_PROMPT)
    door.send("v\r")
    door.wait_for_text("(Escape)=Exit")
    # From the end of line 16 up to line 8, then to its middle.
    door.send("\x1b[A" * 8 + "\x1b[H" + "\x1b[C" * 35)
    door.wait_until(lambda: (door.screen.cursor.y, door.screen.cursor.x) == (6 + 7, 4 + 35),
                    timeout=30, what="the cursor in the middle of line 8")
    return door


def close_editor(door):
    door.send("\x15")
    door.wait_for_text(COMMAND_PROMPT)
    door.send("a\r")
    door.wait_for_text("Abort message entry")
    door.send("y\r")
    door.wait_for_text(MENU_PROMPT)
    door.send("q\r")
    door.wait_exit(timeout=30)


def measure_echo(board, keys):
    """The door's times and cat's, taken in turns."""
    door = open_editor(board, env={})
    door_end = PtyEnd(door.child.child_fd)  # read here directly; pexpect still owns it
    settle(door_end)
    master, slave = os.openpty()
    termios.tcsetwinsize(slave, (harness.ROWS, harness.COLS))
    tty.setraw(slave)
    cat = subprocess.Popen(["cat"], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL)
    os.close(slave)
    cat_end = PtyEnd(master)
    door_times, cat_times = paced_echo([door_end, cat_end], keys)
    cat_end.close()
    cat.wait()
    close_editor(door)
    return door_times, cat_times


def measure_bytes(board):
    door = open_editor(board, env={"LTLDEBUG": "ON", "CAPFILE": CAPTURE})
    door_end = PtyEnd(door.child.child_fd)
    settle(door_end)
    capture = os.path.join(board.dir, CAPTURE)
    before = os.path.getsize(capture)
    echo_time(door_end, b"x")
    settle(door_end)
    one_key_bytes = os.path.getsize(capture) - before
    close_editor(door)
    return one_key_bytes


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    parser.add_argument("door", nargs="?",
                        default=os.path.join(here, "..", "build", "release", "yarnloom"))
    parser.add_argument("--keys", type=int, default=200)
    args = parser.parse_args()
    door_path = os.path.abspath(args.door)
    os.environ["YARNLOOM_BIN"] = door_path
    os.environ.setdefault("YARNLOOM_BOARD_BIN",
                          os.path.join(os.path.dirname(door_path), "yarnloom-board"))

    with harness.Board() as board:
        door_times, cat_times = measure_echo(board, args.keys)
        one_key_bytes = measure_bytes(board)
    door_ms = statistics.median(door_times) * 1000
    cat_ms = statistics.median(cat_times) * 1000
    ratio = door_ms / cat_ms
    row_bytes = 80 + len("\x1b[25;80f")
    print("key to echo, visual editor: %8.3f ms  (median of %d keys)" % (door_ms, args.keys))
    print("key to echo, cat:           %8.3f ms" % cat_ms)
    print("door / cat:                 %8.2f    (goal at most %.1f)" % (ratio, GOAL_RATIO))
    print("bytes for one character typed in the middle of a full window: %d "
          "(goal: the changed row only, at most %d)" % (one_key_bytes, row_bytes))
    return 0 if ratio <= GOAL_RATIO and one_key_bytes <= row_bytes else 1


if __name__ == "__main__":
    sys.exit(main())
