"""The layer check finds what it is there to find: an include up the stack (also between the
platform's parts), a relative include out of its folder and a host header outside platform/,
each by file and line, and passes a tree that keeps the order."""
import importlib.util
import pathlib
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_layers.py"
module_spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(check_layers)


class CheckLayersTest(unittest.TestCase):

    def tree(self, files):
        root = pathlib.Path(tempfile.mkdtemp())
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return root

    def test_a_tree_in_order_passes(self):
        root = self.tree({
            "kit/console/output.cpp": '#include "kit/files/text_file.h"\n#include <string>\n',
            "kit/files/text_file.cpp": '#include "platform/dos/dos_files.h"\n',
            "platform/dos/dos_files.cpp": "#include <fcntl.h>\n",
            "kit/files/text_file_test.cpp": "#include <unistd.h>\n",
        })
        self.assertEqual(check_layers.check(root), [])

    def test_an_include_up_and_a_host_header_are_named_by_file_and_line(self):
        root = self.tree({
            "kit/files/file_moving.cpp": '// moves files\n#include "kit/console/output.h"\n',
            "kit/line/serial_port.cpp": "#include <termios.h>\n",
        })
        faults = check_layers.check(root)
        self.assertEqual(len(faults), 2)
        self.assertTrue(faults[0].startswith("kit/files/file_moving.cpp:2: kit/files includes"))
        self.assertTrue(faults[1].startswith("kit/line/serial_port.cpp:1: host header <termios.h>"))

    def test_a_relative_include_out_of_its_folder_is_named(self):
        # It would reach kit/console from kit/files without naming either.
        root = self.tree({
            "kit/files/file_moving.cpp": '#include "../console/output.h"\n#include "file_moving.h"\n',
            "kit/files/file_moving.h": "#pragma once\n",
        })
        self.assertEqual(check_layers.check(root), [
            "kit/files/file_moving.cpp:1: relative include ../console/output.h climbs out of its folder"])

    def test_the_platform_parts_keep_their_order(self):
        root = self.tree({
            "platform/pc/line_utf8.cpp": '#include "platform/screen/cp437.h"\n#include <unistd.h>\n',
            "platform/screen/text_screen.cpp": '#include "platform/dos/environment.h"\n#include "platform/pc/host_line.h"\n',
            "platform/time/host_signals.cpp": '#include "platform/screen/host_terminal.h"\n',
            "platform/dos/command_processor_test.cpp": '#include "platform/screen/text_screen.h"\n',
        })
        self.assertEqual(check_layers.check(root), [
            "platform/dos/command_processor_test.cpp:1: platform/dos includes platform/screen/text_screen.h, which is above it in platform/screen",
            "platform/screen/text_screen.cpp:2: platform/screen includes platform/pc/host_line.h, which is above it in platform/pc",
            "platform/time/host_signals.cpp:1: platform/time includes platform/screen/host_terminal.h, which is above it in platform/screen",
        ])

    def test_the_project_keeps_its_order(self):
        self.assertEqual(check_layers.check(SCRIPT.parents[1]), [])


if __name__ == "__main__":
    unittest.main()
