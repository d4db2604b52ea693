"""The short form of the save fault driver (save_faults.py): the door killed before every write,
commit and rename of a call that begins a story and adds to another, and half-way through every
write; a disk that fills at many points of it, on the disk-limit setting and on a real tmpfs
where one can be mounted; then a caller on a modem line who begins a story in each editor, adds
to one, deletes one and quits, killed before every write of the call and of its closing. Every
run must leave whole records and whole additions once the next door has opened the stories, no
roll-back note or scratch file, and USERS and PCBOARD.SYS old or new and whole."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import save_faults  # noqa: E402


class SaveFaultsTest(unittest.TestCase):

    def test_every_fault_of_a_save_leaves_whole_records_and_whole_additions(self):
        lines = []
        failures = save_faults.run(report=lines.append)
        self.assertEqual(failures, [], "\n".join(lines))


if __name__ == "__main__":
    unittest.main()
