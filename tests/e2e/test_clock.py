"""The wall clock jumping while a caller sits at the menu, as it does when the clocks go forward
or back for daylight saving: the door's waits run on the monotonic clock, so nothing happens.

faketime fakes the door's wall clock through a file it reads afresh on every reading, so the
test moves the clock of the running door; the monotonic clock is left real."""

import glob
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

PROMPT = "What would you like to do?"
EXPIRED = "Keyboard Time Expired!"
KEYBOARD_TIMEOUT_LINE = 89
# The key wait looks at the clock once a second: this is long enough for it to see a jump.
SETTLE_SECONDS = 2.5


def faketime_library():
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))
    return found[0] if found else None


class WallClock:
    """The wall clock of the programs run with env(): an offset from the real time."""

    def __init__(self, library):
        handle, self.path = tempfile.mkstemp(prefix="yarnloom-faketime-")
        os.close(handle)
        self.library = library
        self.set_offset("+0")

    def set_offset(self, offset):
        # Written whole and renamed, so that a reading never meets half a line.
        partial = self.path + ".new"
        with open(partial, "w") as f:
            f.write(offset + "\n")
        os.replace(partial, self.path)

    def env(self):
        asan = os.environ.get("ASAN_OPTIONS", "")
        return {
            "LD_PRELOAD": self.library,
            "FAKETIME_TIMESTAMP_FILE": self.path,
            "FAKETIME_NO_CACHE": "1",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1",
            # The sanitizer build wants its runtime first; faketime comes before it here.
            "ASAN_OPTIONS": ("verify_asan_link_order=0:" + asan).rstrip(":"),
        }

    def seen_by_a_program(self):
        """The wall clock as a program under faketime reads it, in seconds since 1970."""
        env = dict(os.environ, **self.env())
        env.pop("ASAN_OPTIONS")
        out = subprocess.run(["date", "+%s"], env=env, check=True, capture_output=True,
                             text=True, timeout=10).stdout
        return int(out)

    def close(self):
        os.unlink(self.path)


@unittest.skipUnless(faketime_library(), "faketime is not installed")
class WallClockJumpTest(unittest.TestCase):

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        self.clock = WallClock(faketime_library())
        self.addCleanup(self.clock.close)

    def keyboard_timeout(self):
        with open(os.path.join(self.board.dir, "PCBOARD.DAT"), "rb") as f:
            lines = f.read().split(b"\r\n")
        return int(lines[KEYBOARD_TIMEOUT_LINE - 1].strip() or b"0")

    def test_an_hour_forward_and_back_at_the_menu_keeps_the_caller(self):
        # Without a keyboard time-out there would be nothing to fire.
        self.assertGreater(self.keyboard_timeout(), 0)
        # The jumps reach a running program, or this test would show nothing.
        self.clock.set_offset("+1h")
        self.assertAlmostEqual(self.clock.seen_by_a_program() - time.time(), 3600, delta=60)
        self.clock.set_offset("+0")

        door = harness.run_local(self.board, env=self.clock.env())
        self.addCleanup(door.close)
        door.wait_for_text(PROMPT)
        for offset in ("+1h", "+0", "-1h", "+0"):
            self.clock.set_offset(offset)
            deadline = time.monotonic() + SETTLE_SECONDS
            while time.monotonic() < deadline:
                self.assertTrue(door.pump(0.1), "the door ended after the clock went to " + offset)
            self.assertNotIn(EXPIRED, door.screen_text(), "after the clock went to " + offset)

        # The caller is still there and the menu still answers.
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)
        self.assertNotIn(EXPIRED, door.screen_text())


if __name__ == "__main__":
    unittest.main()
