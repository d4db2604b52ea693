"""The install a sysop makes: `cmake --install` of the build into a staging directory
(DESTDIR), then a board set up and called with the installed programs alone."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

PREFIX = "/opt/yarnloom"
KIT_HELP_FILES = ["LTLENTR", "LTLVIS", "LTLMORE", "LTLXMORE", "LTLCHAT", "LTLREQ", "LTLDUMP"]
# serve --http's page, and xterm.js with its licence.
WEB_FILES = ["caller.css", "caller.js", "index.html"]
XTERM_FILES = ["LICENSE", "LICENSE.addon-fit", "VERSION", "addon-fit.js", "xterm.css", "xterm.js"]


class InstallTest(unittest.TestCase):

    def setUp(self):
        build_dir = os.path.dirname(os.path.abspath(harness.door_binary()))
        if not os.path.exists(os.path.join(build_dir, "cmake_install.cmake")):
            self.skipTest("the door was not built by CMake here")
        self.stage = tempfile.mkdtemp(prefix="yarnloom-install-")
        self.addCleanup(shutil.rmtree, self.stage, ignore_errors=True)
        env = dict(os.environ, DESTDIR=self.stage)
        subprocess.run(["cmake", "--install", build_dir, "--prefix", PREFIX], env=env,
                       check=True, timeout=120, stdout=subprocess.DEVNULL)
        self.root = self.stage + PREFIX

    def test_install_puts_the_door_the_stand_in_and_the_help_files_in_place(self):
        for program in ("yarnloom", "yarnloom-board"):
            self.assertTrue(os.access(os.path.join(self.root, "bin", program), os.X_OK), program)
        share = os.path.join(self.root, "share", "yarnloom")
        self.assertEqual(sorted(os.listdir(share)), sorted(KIT_HELP_FILES + ["web", "xterm"]))
        self.assertEqual(sorted(os.listdir(os.path.join(share, "web"))), WEB_FILES)
        self.assertEqual(sorted(os.listdir(os.path.join(share, "xterm"))), XTERM_FILES)
        with open(os.path.join(share, "LTLMORE"), "rb") as f:
            self.assertIn(b":NONSTOP\r\n", f.read())
        guide = os.path.join(self.root, "share", "doc", "yarnloom", "sysop-guide.md")
        with open(guide, encoding="utf-8") as f:
            self.assertIn("## The board stand-in", f.read())

        # The installed stand-in finds the installed door beside it.
        tool = os.path.join(self.root, "bin", "yarnloom-board")
        board = tempfile.mkdtemp(prefix="yl-inst-")
        self.addCleanup(shutil.rmtree, board, ignore_errors=True)
        subprocess.run([tool, "init", board], check=True, timeout=30, stdout=subprocess.DEVNULL)
        door = harness.Door(["call", board, "JOHN DOE", "--local"], program=tool,
                            env={"YARNLOOM_BIN": ""})
        self.addCleanup(door.close)
        door.wait_for_text("What would you like to do?")
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

        # serve --http serves the installed page, not the source tree's.
        marker = b"<!-- the installed page -->"
        with open(os.path.join(share, "web", "index.html"), "ab") as f:
            f.write(marker)
        server = subprocess.Popen([tool, "serve", board, "--port", "0", "--http", "0"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                  env=harness.door_env())
        self.addCleanup(server.stdout.close)
        self.addCleanup(server.wait, 20)
        self.addCleanup(server.terminate)
        server.stdout.readline()
        found = re.search(r"the web page on (http://\S+)", server.stdout.readline())
        self.assertTrue(found)
        with urllib.request.urlopen(found.group(1), timeout=20) as page:
            self.assertIn(marker, page.read())
        with urllib.request.urlopen(found.group(1) + "xterm/xterm.js", timeout=20) as script:
            with open(os.path.join(share, "xterm", "xterm.js"), "rb") as f:
                self.assertEqual(script.read(), f.read())


if __name__ == "__main__":
    unittest.main()
