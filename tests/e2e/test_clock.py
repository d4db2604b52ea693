"""The wall clock jumping while a caller sits at the menu, as it does when the clocks go forward
or back for daylight saving or the sysop sets them: the door's waits and the caller's minutes
run on the monotonic clock, so nothing is charged for the jump; the board's event goes by the
wall clock, so a clock set past it hands the call over to it.

faketime fakes the door's wall clock through a file it reads afresh on every reading, so the
test moves the clock of the running door; the monotonic clock is left real."""

import glob
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

PROMPT = "What would you like to do?"
USERS_RECORD = 400
MINUTES_TODAY = 183
LAST_CALL_DATE = 87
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


read = harness.read
children = harness.children


def noon_offset(second):
    """The faketime offset that shows 12:00 and the given second local time now: far from
    midnight."""
    now = time.time()
    noon = time.mktime(time.localtime(now)[:3] + (12, 0, second, 0, 0, -1))
    return int(round(noon - now))


@unittest.skipUnless(faketime_library(), "faketime is not installed")
@unittest.skipUnless(harness.board_tool(), "the board stand-in (YARNLOOM_BOARD_BIN) is not built")
class ClockSetDuringACallTest(unittest.TestCase):
    """A caller on a modem at the menu while the wall clock is set, then the call ends."""

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        self.board.write_config()
        self.clock = WallClock(faketime_library())
        self.addCleanup(self.clock.close)
        self.start_at_second(5)

    def start_at_second(self, second):
        self.base = noon_offset(second)
        self.clock.set_offset("%+d" % self.base)

    def path(self, name):
        return os.path.join(self.board.dir, name)

    def set_clock(self, minutes):
        """The wall clock set minutes away from noon; the monotonic clock goes on."""
        self.clock.set_offset("%+d" % (self.base + 60 * minutes))

    def remote_call(self):
        door = harness.run_call(self.board, "JOHN DOE", "--speed", "2400", "--minutes", "60",
                                "--mode", "N",
                                env={**harness.modem_line(self), **self.clock.env()})
        self.addCleanup(door.close)
        door.wait_for_text(PROMPT)
        pids = []
        door.wait_until(lambda: pids.extend(children(door.child.pid)) or pids, 5, "the door")
        record = struct.unpack_from("<H", read(self.path("PCBOARD.SYS")), 23)[0]
        return door, pids[0], record

    def users_record(self, record):
        at = (record - 1) * USERS_RECORD
        return read(self.path("USERS"))[at:at + USERS_RECORD]

    def caller_log(self):
        path = self.path("CALLER")
        return read(path) if os.path.exists(path) else b""

    def test_a_hang_up_after_the_clock_was_set_charges_only_the_minute_on_line(self):
        # From 12:00:05 a call of less than 55 seconds stays inside one minute.
        for minutes in (-30, 60):
            with self.subTest(clock_set_by=minutes):
                self.set_clock(0)
                log_before = self.caller_log()
                door, pid, record = self.remote_call()
                before = self.users_record(record)
                self.set_clock(minutes)
                os.kill(pid, signal.SIGHUP)
                self.assertEqual(door.wait_exit(timeout=15), 0)
                log = self.caller_log()[len(log_before):]
                self.assertIn(b"      Minutes Used: 1 ", log)
                after = self.users_record(record)
                today = after[LAST_CALL_DATE:LAST_CALL_DATE + 6]
                self.assertEqual(today, time.strftime(
                    "%y%m%d", time.localtime(self.clock.seen_by_a_program())).encode())
                used_before = struct.unpack_from("<h", before, MINUTES_TODAY)[0]
                if before[LAST_CALL_DATE:LAST_CALL_DATE + 6] != today:
                    used_before = 0
                self.assertEqual(struct.unpack_from("<h", after, MINUTES_TODAY)[0],
                                 used_before + 1)

    def set_board_event(self, hh_mm, minutes_before):
        dat = self.path("PCBOARD.DAT")
        lines = read(dat).split(b"\r\n")
        lines[112 - 1] = b"-1"
        lines[113 - 1] = hh_mm.encode()
        lines[114 - 1] = str(minutes_before).encode()
        with open(dat, "wb") as f:
            f.write(b"\r\n".join(lines))

    def test_a_clock_set_past_the_event_hands_the_call_over_to_it(self):
        # The event at 13:30, callers off 5 minutes before: at noon a 60-minute call is not cut.
        self.set_board_event("13:30", 5)
        # From 12:00:45 the door's next minute, where it looks at the clock, is soon.
        self.start_at_second(45)
        with open(self.path("EVENT.SYS"), "wb") as f:
            f.write(b"echo the event\r\n")
        door, _, _ = self.remote_call()
        self.assertNotIn("Time limit reduced", door.screen_text())
        self.set_clock(100)
        # Seen at the door's next minute.
        door.wait_for_text("Time Limit Exceeded!", timeout=90)
        self.assertIn("because an event is scheduled in 0 minutes.", door.screen_text())
        # The hang-up, then the modem taken off-hook for the event, each with their pauses.
        self.assertEqual(door.wait_exit(timeout=60), 0)
        self.assertIn(b"Scheduled Event ran at 13:4", self.caller_log())
        self.assertEqual(read(self.path("EVENT.BAT")), b"echo the event\r\n")
        self.assertFalse(os.path.exists(self.path("EVENT.SYS")))


if __name__ == "__main__":
    unittest.main()
