#!/usr/bin/python3
"""Sixteen callers on `serve`, each reading the 1 MB story non-stop at the same moment.

    bench/measure_serve16.py [DOOR_BINARY] [--callers N]

Makes a fresh board with the long story of bench/measure_remote.py and N callers (page length
0), starts `yarnloom-board serve` with N nodes, logs every caller on, and then lets them all
read the story at once, each reading its socket as fast as it fills. Prints the time until
the last caller had the pause after the story, whether every caller got every byte, and the
CPU the board and its doors used (user and system, from the finished serve and the doors it
waited for), and the private memory of each node's door (Private_Clean + Private_Dirty of
/proc/PID/smaps_rollup, taken at the story prompt just before the read). Exit code 1 when a caller did not get the
whole story.
"""

import argparse
import os
import resource
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
import harness  # noqa: E402
import measure_remote  # noqa: E402
from remote_caller import RemoteCaller, Server  # noqa: E402

PASSWORD = "LOOM"
PAUSE = b"Press (Enter) to continue:"


def read_to_pause(sock, timeout=300):
    """Bytes until the pause has arrived, read into one buffer; its tail alone is searched."""
    sock.settimeout(timeout)
    received = bytearray()
    view = bytearray(1 << 16)
    while True:
        got = sock.recv_into(view)
        if not got:
            raise RuntimeError("the line closed before the pause")
        start = max(0, len(received) - len(PAUSE))
        received += memoryview(view)[:got]
        if received.find(PAUSE, start) >= 0:
            return bytes(received)


def descendants(pid):
    """The pids under pid, by their parents in /proc/PID/stat."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        children = parents.get(todo.pop(), [])
        found += children
        todo += children
    return found


def private_kb(pid):
    """Private_Clean + Private_Dirty of a process, in kB, or None once it has gone."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            text = f.read()
    except OSError:
        return None
    return sum(int(line.split()[1]) for line in text.splitlines()
               if line.startswith(("Private_Clean:", "Private_Dirty:")))


def door_private_kb(server_pid, door_path):
    sizes = []
    for pid in descendants(server_pid):
        try:
            if os.path.realpath("/proc/%d/exe" % pid) != os.path.realpath(door_path):
                continue
        except OSError:
            continue
        size = private_kb(pid)
        if size is not None:
            sizes.append(size)
    return sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    parser.add_argument("door", nargs="?",
                        default=os.path.join(HERE, "..", "build", "release", "yarnloom"))
    parser.add_argument("--callers", type=int, default=16)
    args = parser.parse_args()
    door_path = os.path.abspath(args.door)
    os.environ["YARNLOOM_BIN"] = door_path
    os.environ.setdefault("YARNLOOM_BOARD_BIN",
                          os.path.join(os.path.dirname(door_path), "yarnloom-board"))
    tool = harness.board_tool_or_skip()
    names = ["READER %02d" % n for n in range(args.callers)]
    with measure_remote.make_board() as board:
        for name in names:
            subprocess.run([tool, "user", "add", board.dir, name, "--password", PASSWORD,
                            "--page-length", "0"], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(board.dir, "LONG.TXT"), "rb") as f:
            story = f.read()
        lines = story.count(b"\r\n")
        last_line = story.rstrip(b"\r\n").split(b"\r\n")[-1]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        server = Server(tool, board.dir, args.callers, harness.door_env())
        # Every door is at the story prompt when the last caller arrives: their sizes then.
        door_sizes = []
        ready = threading.Barrier(
            args.callers + 1, timeout=120,
            action=lambda: door_sizes.extend(door_private_kb(server.process.pid, door_path)))
        results = [None] * args.callers
        finished = [0.0] * args.callers

        def call(index):
            caller = RemoteCaller(server.port)
            try:
                caller.wait_for("What is your name?")
                caller.send(names[index].lower() + "\r")
                caller.wait_for("Password?")
                caller.send(PASSWORD.lower() + "\r")
                caller.wait_for(measure_remote.MENU_PROMPT.decode())
                caller.send("r\r")
                caller.wait_for("(Enter)=none?")
                ready.wait()
                caller.send("1\r")
                results[index] = read_to_pause(caller.sock)
                finished[index] = time.monotonic()
                caller.sock.settimeout(10)
                caller.send("\r")
                caller.send("q\r")
                caller.send("g")
            except BaseException as e:  # noqa: B902 - counted as a caller without the story
                results[index] = b""
                print("%s: %s" % (names[index], e))
                ready.abort()
            finally:
                caller.close()

        threads = [threading.Thread(target=call, args=(i,)) for i in range(args.callers)]
        for t in threads:
            t.start()
        ready.wait()
        started = time.monotonic()
        for t in threads:
            t.join(timeout=600)
        time.sleep(1)  # the doors see the callers go
        server.close()
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    whole = sum(1 for r in results if r and r.count(b"\r\n") >= lines and last_line in r)
    print("callers reading at once:    %8d  (story %d bytes, %d lines)"
          % (args.callers, len(story), lines))
    print("all read by:                %8.1f ms" % ((max(finished) - started) * 1000))
    print("callers with the whole story: %6d of %d" % (whole, args.callers))
    print("CPU of serve and its doors: %8.1f ms user, %.1f ms system (the whole session)"
          % ((after.ru_utime - before.ru_utime) * 1000, (after.ru_stime - before.ru_stime) * 1000))
    if door_sizes:
        print("private memory per node:    %8d kB  (median of %d doors; largest %d kB)"
              % (sorted(door_sizes)[len(door_sizes) // 2], len(door_sizes), max(door_sizes)))
    else:
        print("private memory per node:    not measured (no door found under serve)")
    return 0 if whole == args.callers else 1


if __name__ == "__main__":
    sys.exit(main())
