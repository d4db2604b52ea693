#!/usr/bin/python3
"""A caller in a web browser: key to echo on the board's page, against the same page on an
echo endpoint.

    bench/measure_web_echo.py [DOOR_BINARY] [--runs N]

Starts `yarnloom-board serve --http` on a fresh board (the board tool beside the door) and a
second serve with the hidden --http-echo, whose websocket only sends back what it gets. Two
headless instances of Debian's chromium, one for each, load the page. On the board the caller
logs on and begins a story in the visual editor; then each of 26 letters is typed through
xterm.js (its input path, as a key press reaches it) and timed in the page, from the key until
xterm.js has drawn it on the cursor's row: on both pages in turns, key by key, the first page
swapped every key, so that both see the machine's load alike. Prints both side by side (goal:
within 1.2x); exit code 1 when the goal is missed. Not a timed test.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
import story_files  # noqa: E402
from test_web_caller import BrowserCaller, start_browser  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

KEYS = "abcdefghijklmnopqrstuvwxyz"
GOAL = 1.2

# Types one letter as a key press would and calls back with the milliseconds until it shows.
TIME_KEY = """
const [letter, expected, done] = arguments;
const term = window.loom.term;
function shown() {
  const buffer = term.buffer.active;
  const row = buffer.getLine(buffer.viewportY + buffer.cursorY);
  return row && row.translateToString(true).includes(expected);
}
const started = performance.now();
const watch = term.onWriteParsed(function () {
  if (!shown()) return;
  watch.dispose();
  done(performance.now() - started);
});
term.input(letter, true);
"""


def serve(tool, board_dir, processes, *options):
    """The page's address of a serve started for board_dir, added to processes."""
    log = tempfile.NamedTemporaryFile(prefix="bench-web-")
    process = subprocess.Popen([tool, "serve", board_dir, "--port", "0", "--http", "0", *options],
                               stdout=log, stderr=subprocess.STDOUT, env=harness.door_env())
    processes.append(process)
    deadline = time.monotonic() + 30
    while True:
        with open(log.name, encoding="latin-1") as f:
            found = re.search(r"the web page on (http://\S+)", f.read())
        if found:
            return found.group(1)
        if process.poll() is not None or time.monotonic() > deadline:
            raise RuntimeError("serve did not start")
        time.sleep(0.05)


def trimmed_mean(values):
    """The mean of the middle 80%: the page's clock ticks in 0.1 ms steps, so a median of
    figures near 1 ms jumps by a tenth; the mean of many does not, and the slowest and fastest
    tenth (another process's turn on the machine) are left out."""
    ordered = sorted(values)
    cut = len(ordered) // 10
    return statistics.mean(ordered[cut:len(ordered) - cut])


def time_keys(drivers, runs):
    """Milliseconds for each key of `runs` rounds of the letters, on each page in turns: the
    times of each, in the order of drivers."""
    times = [[] for _ in drivers]
    for _ in range(runs):
        typed = ""
        for n, letter in enumerate(KEYS):
            typed += letter
            order = range(len(drivers)) if n % 2 == 0 else reversed(range(len(drivers)))
            for i in order:
                times[i].append(drivers[i].execute_async_script(TIME_KEY, letter, typed))
        # Back to the start of the row for the next round.
        for driver in drivers:
            driver.execute_script("window.loom.term.input('\\r', true);")
        time.sleep(0.3)
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("door", nargs="?", default="build/release/yarnloom")
    parser.add_argument("--runs", type=int, default=8)
    args = parser.parse_args()
    door = os.path.abspath(args.door)
    tool = os.path.join(os.path.dirname(door), "yarnloom-board")
    os.environ["YARNLOOM_BIN"] = door
    os.environ["YARNLOOM_BOARD_BIN"] = tool

    board = harness.Board()
    echo_board = harness.Board()  # a serve of its own needs a directory of its own
    processes = []
    driver = start_browser()
    echo_driver = start_browser()
    try:
        story_files.write_story_list(os.path.join(board.dir, "STORIES.DAT"), [])
        subprocess.run([tool, "user", "add", board.dir, "BEN BENCH", "--password", "LOOM",
                        "--page-length", "0"], check=True, stdout=subprocess.DEVNULL)
        board_url = serve(tool, board.dir, processes)
        echo_url = serve(tool, echo_board.dir, processes, "--http-echo")

        caller = BrowserCaller(driver, board_url)
        caller.wait_for("What is your name?")
        caller.type("ben bench" + Keys.ENTER)
        caller.wait_for("Password?")
        caller.type("loom" + Keys.ENTER)
        caller.wait_for("What would you like to do?")
        caller.type("b" + Keys.ENTER)
        caller.wait_for("Title, (Enter)=abort?")
        caller.type("Timing" + Keys.ENTER)
        caller.wait_for("Use Full Screen Editor")
        caller.type(Keys.ENTER)
        caller.wait_for("(Escape)=Exit")
        caller.wait_for_cursor(6, 4)

        echo = BrowserCaller(echo_driver, echo_url)
        wait = time.monotonic() + 30
        while not echo.screen().get("open") and time.monotonic() < wait:
            time.sleep(0.05)
        board_ms, echo_ms = time_keys([driver, echo_driver], args.runs)
    finally:
        driver.quit()
        echo_driver.quit()
        for p in processes:
            p.terminate()
            p.wait(timeout=20)
        board.close()
        echo_board.close()

    board_mean = trimmed_mean(board_ms)
    echo_mean = trimmed_mean(echo_ms)
    ratio = board_mean / echo_mean
    print("key to echo in the browser, %d keys each (the middle 80%%'s mean; median):"
          % len(board_ms))
    print("  %-28s %8.3f ms %8.2f ms" % ("the board's visual editor", board_mean,
                                         statistics.median(board_ms)))
    print("  %-28s %8.3f ms %8.2f ms" % ("the echo endpoint", echo_mean,
                                         statistics.median(echo_ms)))
    print("  %-28s %8.2fx (goal %.1fx)" % ("ratio", ratio, GOAL))
    return 0 if ratio <= GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
