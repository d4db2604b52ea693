#!/usr/bin/python3
"""Every benchmark figure in one run, side by side.

    bench/run_all.py [BUILD_DIR] [--runs N]

Runs, one after another on the same machine: the door's idle wait (bench/measure_idle.py),
the 1 MB story read to a pty against cat (bench/measure_read.py), the remote caller on a
socket (bench/measure_remote.py: the read against cat, paced key echo on a socket line and on
a pty line, start to the menu), the same story written to a socket by bench/block_door (4 kB
writes) against cat, the same story read over a pty line (the door with the pty's slave as
COM1, against bench/block_door and cat writing it to a raw pty; the socket read's code with a
pty for the line), the visual editor's local echo against cat (bench/measure_editor.py), 16
callers on `serve` reading it at once (bench/measure_serve16.py), when chromium and
chromedriver are there the key echo in the browser against serve's echo page
(bench/measure_web_echo.py), and, when valgrind is there, the instructions per byte of the
remote read against their goal (bench/callgrind_read.py). Prints the date and each part's
figures; the private memory per node comes with the 16 callers.
"""

import argparse
import datetime
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import measure_remote  # noqa: E402


def block_door_story(block_door, path, line="socket"):
    def start(far_end):
        env = dict(os.environ, LTL_COM1="fd:%d" % far_end.fileno())
        return subprocess.Popen([block_door, path], env=env, pass_fds=[far_end.fileno()])
    return measure_remote.read_from_writer(start, line)


def pty_story(door, block_door, runs):
    """The 1 MB story over a pty line: the door's read as on the socket, bench/block_door and
    cat, one of each in turn so that all three meet the same load."""
    print("== 1 MB story over a pty line: the door on COM1, a native door writing 4 kB blocks, "
          "and cat", flush=True)
    door_runs, native, cat = [], [], []
    with measure_remote.make_board() as board:
        path = os.path.join(board.dir, "LONG.TXT")
        for _ in range(runs):
            door_runs.append(measure_remote.read_story(board, door, line="pty"))
            native.append(block_door_story(block_door, path, "pty"))
            cat.append(measure_remote.cat_story(path, "pty"))
    door_s, native_s, cat_s = (statistics.median(t for t, _ in r) for r in (door_runs, native, cat))
    print("door, non-stop read:        %8.2f ms  (%d bytes on the line, median of %d)"
          % (door_s * 1000, door_runs[0][1], runs))
    print("native door, 4 kB writes:   %8.2f ms  (%d bytes)" % (native_s * 1000, native[0][1]))
    print("cat:                        %8.2f ms  (%d bytes)" % (cat_s * 1000, cat[0][1]))
    print("door / cat                  %6.2f" % (door_s / cat_s))
    print("door / native door          %6.2f" % (door_s / native_s))
    print("native door / cat           %6.2f" % (native_s / cat_s))


def run(title, argv):
    print("== %s" % title, flush=True)
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(result.stdout.rstrip(), flush=True)
    return result.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build", "release"))
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    door = os.path.join(build, "yarnloom")
    os.environ["YARNLOOM_BIN"] = door
    os.environ.setdefault("YARNLOOM_BOARD_BIN", os.path.join(build, "yarnloom-board"))
    python = sys.executable
    print("taken %s UTC on %s" % (datetime.datetime.now(datetime.timezone.utc)
                                  .strftime("%Y-%m-%d %H:%M"), os.uname().nodename))
    missed = 0
    missed |= run("idle at the menu, LOCAL", [python, os.path.join(HERE, "measure_idle.py"), door])
    missed |= run("1 MB story to a pty, LOCAL", [python, os.path.join(HERE, "measure_read.py"),
                                                 door, "--runs", str(args.runs)])
    missed |= run("remote caller on a socket", [python, os.path.join(HERE, "measure_remote.py"),
                                                door, "--runs", str(args.runs)])
    print("== 1 MB story to a socket: a native door writing 4 kB blocks, and cat", flush=True)
    with measure_remote.make_board() as board:
        path = os.path.join(board.dir, "LONG.TXT")
        native, cat = [], []
        for _ in range(args.runs):  # side by side, run by run
            native.append(block_door_story(os.path.join(build, "block_door"), path))
            cat.append(measure_remote.cat_story(path))
    native_s = statistics.median(t for t, _ in native)
    cat_s = statistics.median(t for t, _ in cat)
    print("native door, 4 kB writes:   %8.2f ms  (%d bytes, median of %d)"
          % (native_s * 1000, native[0][1], args.runs))
    print("cat:                        %8.2f ms  (%d bytes)" % (cat_s * 1000, cat[0][1]))
    print("native door / cat           %6.2f" % (native_s / cat_s))
    pty_story(door, os.path.join(build, "block_door"), args.runs)
    missed |= run("key echo in the visual editor, LOCAL",
                  [python, os.path.join(HERE, "measure_editor.py"), door])
    missed |= run("16 callers on serve, each reading the 1 MB story at once",
                  [python, os.path.join(HERE, "measure_serve16.py"), door])
    if shutil.which("chromium") and shutil.which("chromedriver"):
        missed |= run("key echo in the browser, serve --http",
                      [python, os.path.join(HERE, "measure_web_echo.py"), door])
    else:
        print("== key echo in the browser: chromium or chromedriver not found")
    if shutil.which("valgrind"):
        missed |= run("instructions per byte (callgrind)",
                      [python, os.path.join(HERE, "callgrind_read.py"), door])
    else:
        print("== instructions per byte: valgrind not found")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
