"""A layer's link check fails on a call up the stack that no include shows: a hand-written
declaration of a function of a higher layer. The layers are built from cmake/layers.cmake in a
scratch project of two layers, with and without such a call."""
import pathlib
import shutil
import subprocess
import tempfile
import unittest

LAYERS_CMAKE = pathlib.Path(__file__).resolve().parents[2] / "cmake" / "layers.cmake"

PROJECT = f"""cmake_minimum_required(VERSION 3.25)
project(scratch LANGUAGES CXX)
include({LAYERS_CMAKE.as_posix()})
yarnloom_layer(files DIRS files)
yarnloom_layer(console DIRS console BELOW files)
"""

# The console may call down into the files' layer.
CONSOLE = "void save_story();\nvoid newline() {}\nvoid show() { save_story(); newline(); }\n"


@unittest.skipUnless(shutil.which("cmake") and shutil.which("c++"), "needs cmake and a compiler")
class LinkCheckTest(unittest.TestCase):

    def build(self, files_source):
        root = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root, True)
        (root / "files").mkdir()
        (root / "console").mkdir()
        (root / "CMakeLists.txt").write_text(PROJECT)
        (root / "files" / "story_file.cpp").write_text(files_source)
        (root / "console" / "output.cpp").write_text(CONSOLE)
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        configure = subprocess.run(["cmake", "-S", root, "-B", root / "build", *generator],
                                   capture_output=True, text=True)
        self.assertEqual(configure.returncode, 0, configure.stdout + configure.stderr)
        return subprocess.run(["cmake", "--build", root / "build"], capture_output=True, text=True)

    def test_calls_down_the_stack_link(self):
        built = self.build("void save_story() {}\n")
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)

    def test_a_call_up_the_stack_fails_the_lower_layers_link_check(self):
        built = self.build("void newline();\nvoid save_story() { newline(); }\n")
        self.assertNotEqual(built.returncode, 0)
        self.assertIn("files_link_check", built.stdout)
        self.assertRegex(built.stdout, r"undefined reference to .newline\(\)")


if __name__ == "__main__":
    unittest.main()
