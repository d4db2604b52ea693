"""The soak's short form: 30 s of 16 callers on 16 nodes of `serve`, one of them never
reading, some hanging up at random points; see soak.py for what is checked."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import soak  # noqa: E402


class SoakTest(unittest.TestCase):

    def test_thirty_seconds_of_callers_leave_every_addition_once_and_nothing_behind(self):
        harness.board_tool_or_skip()
        lines = []

        def out(line):
            lines.append(line)
            print(line, file=sys.stderr, flush=True)

        failures = soak.run_soak(30, 5, out=out)
        self.assertEqual(failures, [], "\n".join(lines))


if __name__ == "__main__":
    unittest.main()
