#!/usr/bin/python3
"""Instructions per byte of the 1 MB remote story read, under callgrind.

    bench/callgrind_read.py [DOOR_BINARY] [--out FILE]

Runs one call of bench/measure_remote.py's story read with the door under
`valgrind --tool=callgrind` and prints the door's instructions (the whole call: start, menu,
the read, the end) divided by the bytes that reached the caller, and the goal: at most 60
instructions a byte (exit code 1 when it is missed, 2 without valgrind). Needs valgrind;
options for callgrind may be given in CALLGRIND_EXTRA (--dump-instr=yes, say, with --out to
keep the file).
"""

import argparse
import os
import re
import shutil
import stat
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_remote  # noqa: E402

GOAL_INSTRUCTIONS_PER_BYTE = 60


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    parser.add_argument("door", nargs="?",
                        default=os.path.join(here, "..", "build", "release", "yarnloom"))
    parser.add_argument("--out", help="keep callgrind's output here")
    args = parser.parse_args()
    if shutil.which("valgrind") is None:
        print("valgrind not found")
        return 2
    door_path = os.path.abspath(args.door)
    os.environ["YARNLOOM_BIN"] = door_path
    os.environ.setdefault("YARNLOOM_BOARD_BIN",
                          os.path.join(os.path.dirname(door_path), "yarnloom-board"))
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.abspath(args.out) if args.out else os.path.join(scratch, "callgrind.out")
        wrapper = os.path.join(scratch, "door_under_callgrind")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nexec valgrind -q --tool=callgrind $CALLGRIND_EXTRA --callgrind-out-file=%s %s \"$@\"\n"
                    % (out, door_path))
        os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IXUSR)
        board = measure_remote.make_board()
        with board:
            _, received = measure_remote.read_story(board, wrapper, timeout=600)
        with open(out) as f:
            totals = re.search(r"^(?:summary|totals):\s*(\d+)", f.read(), re.MULTILINE)
    instructions = int(totals.group(1))
    per_byte = instructions / received
    met = per_byte <= GOAL_INSTRUCTIONS_PER_BYTE
    print("instructions per byte, 1 MB remote read: %8.1f  (%d instructions, %d bytes)"
          % (per_byte, instructions, received))
    print("goal at most %d instructions a byte:      %s"
          % (GOAL_INSTRUCTIONS_PER_BYTE, "met" if met else "missed"))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
