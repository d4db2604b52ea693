#!/usr/bin/python3
"""Whole-door figures: time from start to the menu, and CPU used while waiting at the menu.

    bench/measure_idle.py [DOOR_BINARY] [--seconds N]

Starts the door in LOCAL mode in an 80x25 pty on a fresh board (made by the board tool beside
the door when it is built), waits for the menu prompt, then lets it wait. CPU time comes from
/proc/PID/task/*/schedstat (nanoseconds on a CPU, which also counts the short wake-ups that
/proc/PID/stat's ticks miss) and the wake-ups from the voluntary context switches in
/proc/PID/status. The goal for the wait is well under 1% of one core.
"""

import argparse
import glob
import os
import shutil
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402

IDLE_LIMIT_PERCENT = 1.0
PROMPT = "What would you like to do?"


def cpu_ns(pid):
    total = 0
    for path in glob.glob("/proc/%d/task/*/schedstat" % pid):
        with open(path) as f:
            total += int(f.read().split()[0])
    return total


def context_switches(pid):
    counts = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                name, value = line.split(":")
                counts[name] = int(value)
    return counts["voluntary_ctxt_switches"], counts["nonvoluntary_ctxt_switches"]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    parser.add_argument("door", nargs="?",
                        default=os.path.join(here, "..", "build", "release", "yarnloom"))
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--remote", action="store_true",
                        help="a remote caller on a socket line (the interrupt driver) instead of "
                             "a LOCAL-mode call")
    args = parser.parse_args()

    door_path = os.path.abspath(args.door)
    os.environ["YARNLOOM_BIN"] = door_path
    os.environ.setdefault("YARNLOOM_BOARD_BIN",
                          os.path.join(os.path.dirname(door_path), "yarnloom-board"))

    with harness.Board() as board:
        started = time.monotonic()
        caller = None
        if args.remote:
            board.write_config(("INTERRUPT", "STORIES.DAT", "50", "20"))
            where = tempfile.mkdtemp(prefix="ltl-")
            path = os.path.join(where, "line")
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(path)
            listener.listen(1)
            door = harness.Door(["call", board.dir, "SYSOP", "--door", door_path,
                                 "--connect", path], program=harness.board_tool())
            caller, _ = listener.accept()
            listener.close()
            shutil.rmtree(where)
        else:
            door = harness.run_local(board)
        with door:
            door.wait_for_text(PROMPT, timeout=30)
            to_menu = time.monotonic() - started
            pid = door.child.pid
            if args.remote:  # the board stand-in runs the door as its child
                with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                    pid = int(f.read().split()[0])
            start_cpu = cpu_ns(pid)
            start_vol, start_invol = context_switches(pid)

            waited_from = time.monotonic()
            time.sleep(args.seconds)
            waited = time.monotonic() - waited_from

            idle_cpu = cpu_ns(pid) - start_cpu
            end_vol, end_invol = context_switches(pid)
            if caller:
                caller.sendall(b"q\r")
            else:
                door.send("q\r")
            code = door.wait_exit(timeout=30)

    percent = idle_cpu / (waited * 1e9) * 100
    print("call:                    %s" % ("remote, socket line" if args.remote else "LOCAL"))
    print("start to menu drawn:     %8.1f ms" % (to_menu * 1000))
    print("CPU until the menu:      %8.1f ms" % (start_cpu / 1e6))
    print("idle at the menu:        %8.1f s" % waited)
    print("CPU while idle:          %8.3f ms  (%.4f%% of one core, limit %.1f%%, ratio %.3f)"
          % (idle_cpu / 1e6, percent, IDLE_LIMIT_PERCENT, percent / IDLE_LIMIT_PERCENT))
    print("wake-ups while idle:     %8.1f /s  (voluntary switches %d, involuntary %d)"
          % ((end_vol - start_vol) / waited, end_vol - start_vol, end_invol - start_invol))
    print("exit code after Q:       %8d" % code)
    return 0 if percent < IDLE_LIMIT_PERCENT and code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
