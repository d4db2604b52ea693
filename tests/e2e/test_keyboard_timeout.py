"""The keyboard time-out of a caller who stops typing, under a clock sped up five times: the
warning beeps of the last 90 seconds, "Keyboard Time Expired!" shown and logged, and the
closing of a call that ended in the door, the board's logoff file included."""

import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from test_clock import WallClock, faketime_library  # noqa: E402

PROMPT = "What would you like to do?"
EXPIRED = b"Keyboard Time Expired!"
LOGOFF_TEXT = b"Come back soon!"
SPEED = 5
BELL = 7


class CallerLine:
    """A pty on COM1 whose far end the test reads, noting when each byte came."""

    def __init__(self, test):
        self.master, slave = os.openpty()
        self.slave_name = os.ttyname(slave)
        test.addCleanup(os.close, slave)
        self.received = []  # (monotonic seconds, byte)
        self.reader = threading.Thread(target=self.read_all, daemon=True)
        self.reader.start()

    def read_all(self):
        while True:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return
            if not chunk:
                return
            now = time.monotonic()
            self.received.extend((now, b) for b in chunk)

    def data(self):
        return bytes(b for _, b in self.received)


@unittest.skipUnless(faketime_library(), "faketime is not installed")
class KeyboardTimeoutTest(unittest.TestCase):

    def setUp(self):
        if not harness.board_tool():
            self.skipTest("the board stand-in (YARNLOOM_BOARD_BIN) is not built")
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        self.board.write_config()
        self.clock = WallClock(faketime_library())
        self.addCleanup(self.clock.close)
        self.set_board_line(89, b"1")  # one minute without a key

    def path(self, name):
        return os.path.join(self.board.dir, name)

    def set_board_line(self, number, value):
        with open(self.path("PCBOARD.DAT"), "rb") as f:
            lines = f.read().split(b"\r\n")
        lines[number - 1] = value
        with open(self.path("PCBOARD.DAT"), "wb") as f:
            f.write(b"\r\n".join(lines))

    def test_an_idle_caller_is_warned_timed_out_and_shown_the_logoff(self):
        line = CallerLine(self)
        self.clock.set_offset("+0 x%d" % SPEED)
        env = self.clock.env()
        del env["FAKETIME_DONT_FAKE_MONOTONIC"]  # the time-out runs on the monotonic clock
        env["LTL_COM1"] = line.slave_name
        door = harness.run_call(self.board, "JOHN DOE", "--speed", "2400", "--minutes", "60",
                                env=env)
        self.addCleanup(door.close)
        door.wait_for_text(PROMPT)
        self.assertEqual(door.wait_exit(timeout=60 / SPEED + 20), 0)
        line.reader.join(5)

        data = line.data()
        expired = data.find(EXPIRED)
        self.assertGreater(expired, 0, data[-400:])
        self.assertGreater(data.find(LOGOFF_TEXT), expired, data[-400:])
        self.assertIn(b"Minutes Used: ", data[expired:])
        # Beeps at seconds 2, 30, 55 and 58 of the minute, which lies wholly in the last 90
        # seconds; their spacing shows them apart from one another.
        beeps = [t for t, b in line.received if b == BELL]
        self.assertEqual(len(beeps), 4, data)
        gaps = [(t - beeps[0]) * SPEED for t in beeps[1:]]
        for gap, expected in zip(gaps, (28, 53, 56)):
            self.assertAlmostEqual(gap, expected, delta=1.2)

        with open(self.path("CALLER"), "rb") as f:
            log = f.read()
        lines = [log[i:i + 64] for i in range(0, len(log), 64)]
        self.assertTrue(all(len(l) == 64 and l.endswith(b"\r\n") for l in lines), log)
        text = [l[:62].rstrip() for l in lines]
        self.assertIn(b"      " + EXPIRED, text)
        at = text.index(b"      " + EXPIRED)
        self.assertTrue(text[at + 1].startswith(b"      Minutes Used: "), text)
        self.assertTrue(text[at + 2].endswith(b"JOHN DOE Off Abnormally"), text)
        self.assertEqual(text[-1], b"*" * 62)


if __name__ == "__main__":
    unittest.main()
