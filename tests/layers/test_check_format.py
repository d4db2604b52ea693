"""The format check names every tracked .h and .cpp file that clang-format would change, and only
those, in a scratch repository under the project's .clang-format; a tree left as clang-format
writes it passes."""
import pathlib
import shutil
import subprocess
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check_format.sh"

FORMATTED = "int add(int a, int b) {\n  return a + b;\n}\n"
UNFORMATTED = "int add(int a,int b){return a+b;}\n"


@unittest.skipUnless(shutil.which("git") and (shutil.which("clang-format-14") or shutil.which("clang-format")),
                     "needs git and clang-format")
class CheckFormatTest(unittest.TestCase):

    def repository(self, files, untracked=()):
        root = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root, True)
        shutil.copy(ROOT / ".clang-format", root / ".clang-format")
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        subprocess.run(["git", "init", "-q", root], check=True)
        subprocess.run(["git", "-C", root, "add", "."], check=True)
        for name in untracked:
            (root / name).write_text(UNFORMATTED)
        return subprocess.run([SCRIPT, root], capture_output=True, text=True)

    def test_the_files_clang_format_would_change_are_listed_and_fail(self):
        result = self.repository({
            "kit/util/add.cpp": FORMATTED,
            "kit/util/add.h": UNFORMATTED,
            "story/with space.cpp": UNFORMATTED,
            "notes.txt": UNFORMATTED,  # neither .h nor .cpp
        }, untracked=["story/scratch.cpp"])
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["kit/util/add.h", "story/with space.cpp"])

    def test_a_formatted_tree_passes(self):
        result = self.repository({"kit/util/add.cpp": FORMATTED, "kit/util/add.h": "#pragma once\n"})
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)


if __name__ == "__main__":
    unittest.main()
